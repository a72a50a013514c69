/*
 * Draws the transport bar in a headless ImGui context and checks it from outside, through the
 * accessibility nodes, the requests and the shapes it leaves behind. A test fills a snapshot and
 * options, runs a frame, then looks controls up by their label text. Clicks are played as pointer
 * states over successive frames, and what the bar asks for arrives in the scene's request list.
 * The bar shows what the snapshot says, so a test changes state by editing the snapshot and
 * drawing again. Nodes belong to the last pass, so a frame has to run before any lookup. The final
 * test checks the time formatter directly, without a scene.
 */
#include "kavri_pitch/transport_bar.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kavri/theme.hpp"
#include "kavri_pitch/minutes_seconds.hpp"
#include "support/canvas_driver.hpp"
#include "support/drawn_shapes.hpp"
#include "support/widget_scene.hpp"

namespace kavri_pitch {
namespace {

using testing::SyntheticPointer;
using R = TransportRequest;

// Labels in the tests are built from these texts, so a changed text must be changed in the
// expected labels too. The shortcut in "Stop (Enter)" or "Loop (L)" is not part of the table; the
// bar adds it.
constexpr std::array<kavri::CatalogEntry, 9> kTexts{{
    {"transport.play", "Play"},
    {"transport.pause", "Pause"},
    {"transport.stop", "Stop"},
    {"transport.loop", "Loop"},
    {"transport.record", "Record"},
    {"transport.stop_record", "End take"},
    {"export.mic_hint", "Record a vocal take from the microphone"},
    {"transport.original", "Original"},
    {"transport.edited", "Edited"},
}};

// Texts as long as the German ones, one state's much wider than the other's.
constexpr std::array<kavri::CatalogEntry, 9> kLongTexts{{
    {"transport.play", "Wiedergabe"},
    {"transport.pause", "Pause"},
    {"transport.stop", "Stopp"},
    {"transport.loop", "Schleife"},
    {"transport.record", "Aufnehmen"},
    {"transport.stop_record", "Aufnahme beenden"},
    {"export.mic_hint", "Eine Gesangsaufnahme vom Mikrofon"},
    {"transport.original", "Original"},
    {"transport.edited", "Bearbeitet"},
}};

// Holds what must survive between frames: the context, the bar's inputs, the collected requests
// and the last pointer state. Tests set the inputs directly and then call `frame`.
struct TransportScene {
    kavri::testing::HeadlessContext headless{1000.0f, 200.0f};
    kavri::TextCatalog catalog{kTexts, {}, kavri::UiLanguage::English};
    TransportSnapshot snapshot;
    TransportBarOptions options;
    bool dark = true;
    std::vector<TransportRequest> requests;
    // The pointer state of the previous frame; events are made from the pair of old and new state.
    SyntheticPointer last;

    kavri::KitContext& kit() { return headless.kit(); }
    // Runs one pass with the bar at a fixed cursor position, so that positions from different
    // passes can be compared.
    void frame(const SyntheticPointer& pointer = {}) {
        headless.frame(testing::pointer_events(last, pointer), [&] {
            // The theme is installed for one pass, so this has to come before the bar in each of
            // them.
            testing::install_appearance(kit(), dark);
            ImGui::SetCursorScreenPos({20.0f, 20.0f});
            show_transport_bar(snapshot, options, catalog, requests);
        });
        // Stored after the pass; otherwise the next frame would work out its press or release from
        // an outdated state.
        last = pointer;
    }
    // Returns a copy from the last pass, or none when the label is absent. A node fetched earlier
    // does not follow later frames, so look it up again after drawing.
    std::optional<kavri::AccessNode> node(const std::string& label) { return testing::node_labelled(kit(), label); }
    // The requests of a click on the control labelled `label`.
    std::vector<TransportRequest> click(const std::string& label) {
        const std::optional<kavri::AccessNode> n = node(label);
        if (!n) {
            // The failure is recorded here because the empty list returned next would equal the
            // expectation for a control that makes no request.
            ADD_FAILURE() << "no control " << label;
            return {};
        }
        // The middle of the control, floored to whole points: edges at 20 and 98.5 give 59.25, so
        // the pointer goes to 59.
        const kavri::Point p{std::floor((n->rect.left + n->rect.right) / 2.0f),
                             std::floor((n->rect.top + n->rect.bottom) / 2.0f)};
        // Drops what earlier frames collected, so the result holds the requests of this click
        // alone.
        requests.clear();
        // Three passes: the pointer arrives, presses, then releases at the same point. The
        // snapshot stays the same throughout, so a test whose label changes during the click has
        // to play the frames itself.
        frame({p});
        frame({p, true});
        frame({p, false});
        return requests;
    }
};

// What one control must look like and do. An empty `click` is an expectation too: clicking must
// produce no request.
struct Control {
    std::string label;
    bool enabled = true;
    std::string hint;  // a text button's tooltip
    // Compared as a whole list, so a request sent twice fails as well as a missing one.
    std::vector<TransportRequest> click;
};

// A stopped take at 5.25 of 60 seconds, which the full readout shows as "00:05.25 / 01:00.00".
// Tests change their own copy.
TransportSnapshot with_take() {
    TransportSnapshot s;
    s.enabled = true;
    s.duration = 60.0;
    s.playhead = 5.25;
    return s;
}

TEST(TransportBar, SnapshotsGiveTheirControlsAndRequests) {
    struct Case {
        const char* name;
        TransportSnapshot snapshot;
        TransportBarOptions options;
        // The controls this case checks; others the bar shows may be left out.
        std::vector<Control> controls;
    };
    TransportSnapshot playing = with_take();
    playing.playing = true;
    playing.loop_on = true;
    TransportSnapshot recording = with_take();
    // The elapsed seconds, then the input level: 12.5 becomes "00:12.50" in the record button's
    // label.
    recording.recording = TransportRecording{12.5, 0.3f};
    TransportSnapshot original = with_take();
    original.monitoring_original = true;
    const std::string lost = "audio output device is no longer available";
    // Differs from `no_device` in `retry_play` alone, and that flag is what keeps Play enabled
    // while the output is lost. In both, the disabled hint replaces Play's usual "Play (Space)".
    TransportSnapshot retrying;
    retrying.retry_play = true;
    retrying.disabled_hint = lost;
    TransportSnapshot no_device;
    no_device.disabled_hint = lost;
    const Case cases[] = {
        {"the output failed with a take held: play tries again, the others say why they are off",
         retrying,
         {},
         {{"Play", true, lost, {R::TransportPlay}},
          {"Stop (Enter)", false, lost, {}},
          {"Loop (L)", false, lost, {}},
          {"Original", false, "", {}},
          {"Record", true, "Record a vocal take from the microphone", {R::ToggleRecording}}}},
        {"the output failed with nothing held: play is off and says why",
         no_device,
         {},
         {{"Play", false, lost, {}}, {"Stop (Enter)", false, lost, {}}}},
        {"no take: play, stop and loop are disabled, record works",
         TransportSnapshot{},
         {},
         {{"Play", false, "Play (Space)", {}},
          {"Stop (Enter)", false, "", {}},
          {"Loop (L)", false, "", {}},
          {"Record", true, "Record a vocal take from the microphone", {R::ToggleRecording}},
          {"00:00.00 / 00:00.00", false, "", {}}}},
        {"stopped with a take",
         with_take(),
         {},
         {{"Play", true, "Play (Space)", {R::TransportPlay}},
          {"Stop (Enter)", true, "", {R::TransportStop}},
          {"Loop (L)", true, "", {R::TransportToggleLoop}},
          {"Original", true, "", {R::TransportToggleMonitor}},
          {"Edited", true, "", {}},
          {"00:05.25 / 01:00.00", true, "", {}}}},
        {"playing: the first button pauses",
         playing,
         {},
         {{"Pause", true, "Pause (Space)", {R::TransportPause}}, {"Loop (L)", true, "", {R::TransportToggleLoop}}}},
        {"recording: record reads the stop text and the elapsed time",
         recording,
         {},
         {{"End take 00:12.50", true, "", {R::ToggleRecording}}}},
        {"monitoring the original: edited is the change",
         original,
         {},
         {{"Original", true, "", {}}, {"Edited", true, "", {R::TransportToggleMonitor}}}},
        {"compact: record is an icon with its own tooltip",
         with_take(),
         {true, false},
         {{"Record", true, "", {R::ToggleRecording}}, {"00:05.25", true, "", {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Control& control : c.controls) {
            SCOPED_TRACE(control.label);
            // A new scene per control, so the hover and click on one cannot affect the next.
            TransportScene scene;
            scene.snapshot = c.snapshot;
            scene.options = c.options;
            scene.frame();
            const std::optional<kavri::AccessNode> n = scene.node(control.label);
            ASSERT_TRUE(n.has_value());
            EXPECT_EQ(n->enabled, control.enabled);
            EXPECT_EQ(n->hint, control.hint);
            // Nodes with the radio button role are 24 points high, the other listed ones 28, the
            // time readout included.
            EXPECT_EQ(n->rect.height(), 28.0f - (n->role == kavri::AccessRole::RadioButton ? 4.0f : 0.0f));
            // Comes last because it runs three more frames. A disabled control is clicked too and
            // must give an empty list.
            EXPECT_EQ(scene.click(control.label), control.click);
        }
    }
}

// The elapsed time is part of the label, so the label differs between press and release. The click
// must still count as one on the same button, which would fail if the button were identified by
// its full text.
TEST(TransportBar, TheStopRecordingButtonTakesAClickWhileItsTimeRuns) {
    TransportScene scene;
    scene.snapshot.recording = TransportRecording{1.0, 0.2f};
    scene.frame();
    const std::optional<kavri::AccessNode> n = scene.node("End take 00:01.00");
    ASSERT_TRUE(n);
    // The point is worked out once and reused, since the label used for this lookup is gone after
    // the next change of time.
    const kavri::Point p{std::floor((n->rect.left + n->rect.right) / 2.0f), std::floor((n->rect.top + n->rect.bottom) / 2.0f)};
    scene.frame({p});
    scene.snapshot.recording->elapsed_seconds = 1.02;
    scene.frame({p, true});
    scene.snapshot.recording->elapsed_seconds = 1.04;
    scene.frame({p, false});
    // Nothing clears the list in this test, so it covers all four frames: exactly one request,
    // from the whole click.
    EXPECT_EQ(scene.requests, std::vector<TransportRequest>{R::ToggleRecording});
    // Confirms that the label really moved on to 1.04 seconds by the release.
    EXPECT_TRUE(scene.node("End take 00:01.04"));
}

// No click is involved: the selected state must follow `loop_on` in the snapshot.
TEST(TransportBar, LoopShowsSelectedWhileOn) {
    TransportScene scene;
    scene.snapshot = with_take();
    scene.frame();
    EXPECT_FALSE(scene.node("Loop (L)")->selected);
    scene.snapshot.loop_on = true;
    scene.frame();
    EXPECT_TRUE(scene.node("Loop (L)")->selected);
}

TEST(TransportBar, WidthsOfTheReadoutAndTheSwitch) {
    struct Case {
        const char* name;
        bool compact;
        // A lower bound for the play button, whereas `switch_width` is the exact width of the
        // whole switch.
        float play;
        float switch_width;
    };
    for (const Case& c : {Case{"compact", true, 68.0f, 108.0f}, Case{"full", false, 78.0f, 130.0f}}) {
        SCOPED_TRACE(c.name);
        TransportScene scene;
        scene.snapshot = with_take();
        scene.options.compact = c.compact;
        scene.frame();
        // At least the given width, and "Pause" with its icon is wider than 68.
        const float play = scene.node("Play")->rect.width();
        EXPECT_GE(play, c.play);
        scene.snapshot.playing = true;
        scene.frame();
        // Equal to the width measured for "Play", so the button must not resize when its text
        // changes.
        EXPECT_EQ(scene.node("Pause")->rect.width(), play);
        scene.snapshot.playing = false;
        scene.frame();
        const kavri::Rect original = scene.node("Original")->rect;
        const kavri::Rect edited = scene.node("Edited")->rect;
        // From the left edge of one option to the right edge of the other, plus 4 points for the
        // switch around them: the options span 104 points in compact form and 126 in full.
        EXPECT_NEAR(edited.right - original.left + 4.0f, c.switch_width, 1e-3f);
        // The compact readout leaves out the duration and has a fixed width; the full one grows
        // with its texts.
        const std::string readout = c.compact ? "00:05.25" : "00:05.25 / 01:00.00";
        if (c.compact) {
            EXPECT_EQ(scene.node(readout)->rect.width(), 64.0f);
        } else {
            // The three texts, 8 points in from each side and 4 between them.
            EXPECT_GT(scene.node(readout)->rect.width(), 64.0f);
        }
    }
}

// A click where a control was must still land on it after the play or the
// record button changed its text, and while the position counts.
TEST(TransportBar, ControlsStayPutWhenAToggleChangesItsText) {
    struct Case {
        const char* name;
        std::span<const kavri::CatalogEntry> texts;
        bool compact;
        std::optional<TransportRecording> recording;  // of the second snapshot; none: it plays
        std::vector<std::string> after;               // controls right of the toggle
        double playhead = 5.25;                       // of the second snapshot
    };
    const std::vector<std::string> english = {"Stop (Enter)", "Loop (L)", "Original", "Edited"};
    const std::vector<std::string> german = {"Stopp (Enter)", "Schleife (L)", "Original", "Bearbeitet"};
    // The record cases list just the controls to the right of the record button. In the longest
    // one "Aufnehmen" gives way to "Aufnahme beenden 59:59.99", as 3599.99 seconds is still under
    // an hour.
    const Case cases[] = {
        {"English, play to pause", kTexts, false, std::nullopt, english},
        {"German, play to pause", kLongTexts, false, std::nullopt, german},
        {"German, compact, play to pause", kLongTexts, true, std::nullopt, german},
        {"English, record to a running take", kTexts, false, TransportRecording{3.25, 0.2f}, {"Original", "Edited"}},
        {"German, record to a long running take", kLongTexts, false, TransportRecording{3599.99, 0.2f},
         {"Original", "Bearbeitet"}},
        {"the position counts to narrower digits", kTexts, false, std::nullopt, {"Original", "Edited"}, 11.11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransportScene scene;
        // The long texts also go in as the catalogue's first table with English as the language,
        // so labels come straight from them.
        scene.catalog = kavri::TextCatalog{c.texts, {}, kavri::UiLanguage::English};
        scene.options.compact = c.compact;
        scene.snapshot = with_take();
        scene.frame();
        // Left edges before the change, in the order of `c.after`; the final loop relies on the
        // same indices.
        std::vector<float> lefts;
        for (const std::string& label : c.after) {
            ASSERT_TRUE(scene.node(label)) << label;
            lefts.push_back(scene.node(label)->rect.left);
        }
        if (c.recording) {
            scene.snapshot.recording = c.recording;
        } else {
            scene.snapshot.playing = true;
        }
        // Most cases keep 5.25 here. The last one goes from "00:05.25" to "00:11.11", whose digits
        // can be narrower.
        scene.snapshot.playhead = c.playhead;
        scene.frame();
        // The check reads the second pass after the change, so a layout that takes sizes from the
        // pass before has had time to shift.
        scene.frame();
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            SCOPED_TRACE(c.after[i]);
            ASSERT_TRUE(scene.node(c.after[i]));
            // Compared exactly, since nothing may move even by a fraction of a point.
            EXPECT_EQ(scene.node(c.after[i])->rect.left, lefts[i]);
        }
    }
}

// While recording, both bars show the input level and the output levels are ignored: the first
// case has outputs of 0.1 but two red bars. Otherwise the upper bar is the left output and the
// lower the right.
TEST(TransportBar, MeterBarsByLevelAndState) {
    struct Case {
        const char* name;
        std::optional<TransportRecording> recording;
        float left;
        float right;
        int red;           // bars filled in rgb(239, 68, 68)
        int danger;        // in the palette's danger colour
        int accent;        // in the accent
        float first_fill;  // the first bar's fill length, 0 for none
    };
    // Fill lengths are the level times the 46-point bar: 0.5 gives 23, and 3.0 is held at 46. A
    // level of 0.001 would be 0.046 points and draws nothing, as does NaN, which is why the last
    // case counts one red bar and not two.
    const Case cases[] = {
        {"recording above 0.92: both bars red", TransportRecording{1.0, 0.93f}, 0.1f, 0.1f, 2, 0, 0, 0.93f * 46.0f},
        {"recording: the input level in danger", TransportRecording{1.0, 0.5f}, 1.0f, 1.0f, 0, 2, 0, 23.0f},
        {"playing: left and right in the accent", std::nullopt, 0.5f, 0.25f, 0, 0, 2, 23.0f},
        {"0.001 on 46 points draws no fill", std::nullopt, 0.001f, 0.001f, 0, 0, 0, 0.0f},
        {"a level above 1 fills the bar", std::nullopt, 3.0f, std::numeric_limits<float>::quiet_NaN(), 1, 0, 0, 46.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransportScene scene;
        testing::sharp_edges(scene.headless);
        scene.snapshot = with_take();
        scene.snapshot.recording = c.recording;
        scene.snapshot.output_left = c.left;
        scene.snapshot.output_right = c.right;
        scene.options.show_meter = true;
        scene.frame();
        // Read after the frame, because the theme is installed during the pass.
        const kavri::ThemePalette palette = kavri::resolve_context_theme(scene.kit());
        const auto shapes = testing::drawn_shapes(scene.headless.drawn());
        // The meter's box is the 58-point shape in the window colour; its bars lie 6 in, 6 above and 1.5 below its
        // middle.
        const auto boxes = testing::shapes_of(shapes, palette.window);
        // Other parts of the bar may use the window colour, so the width picks out the meter: 46
        // points of bar and 6 on either side.
        const auto box = std::find_if(boxes.begin(), boxes.end(),
                                      [](const auto& b) { return std::abs(b.bounds.width() - 58.0f) < 1e-3f; });
        ASSERT_NE(box, boxes.end());
        ASSERT_NEAR(box->bounds.height(), 28.0f, 1e-3f);
        const float cy = (box->bounds.top + box->bounds.bottom) / 2.0f;
        const float left = box->bounds.left + 6.0f;
        // With `cy` at 34 the upper bar runs from 28 to 32.5 and the lower from 35.5 to 40.
        const std::array<testing::DrawnShape, 2> tracks{
            {{{}, {left, cy - 6.0f, left + 46.0f, cy - 1.5f}}, {{}, {left, cy + 1.5f, left + 46.0f, cy + 6.0f}}}};
        const auto track_shapes = testing::shapes_of(shapes, kavri::Color::rgb(0x1E222C));
        ASSERT_FALSE(track_shapes.empty());
        // Ties the computed position to a track that was really drawn; the fill searches below
        // depend on it.
        EXPECT_NEAR(track_shapes.front().bounds.left, left, 1e-3f);
        EXPECT_NEAR(track_shapes.front().bounds.top, cy - 6.0f, 1e-3f);
        // Collects fills by colour inside the two tracks, so that the same colour used elsewhere
        // in the bar is not counted.
        const auto in_meter = [&](kavri::Color colour) {
            std::vector<testing::DrawnShape> found;
            for (const auto& track : tracks) {
                for (const auto& s : testing::shapes_within(testing::shapes_of(shapes, colour), track.bounds)) {
                    found.push_back(s);
                }
            }
            return found;
        };
        const auto red = in_meter(kavri::Color::rgb(0xEF4444));
        EXPECT_EQ(static_cast<int>(red.size()), c.red);
        EXPECT_EQ(static_cast<int>(in_meter(palette.danger).size()), c.danger);
        EXPECT_EQ(static_cast<int>(in_meter(palette.accent).size()), c.accent);
        // The three colours are joined because the checks below concern the upper bar's fill,
        // whatever its colour.
        std::vector<testing::DrawnShape> fills = red;
        for (const auto& s : in_meter(palette.danger)) fills.push_back(s);
        for (const auto& s : in_meter(palette.accent)) fills.push_back(s);
        // A fill shares its track's top edge, which tells the upper bar from the lower.
        const auto first = std::find_if(fills.begin(), fills.end(),
                                        [&](const auto& s) { return s.bounds.top == tracks[0].bounds.top; });
        if (c.first_fill == 0.0f) {
            EXPECT_EQ(first, fills.end());
        } else {
            ASSERT_NE(first, fills.end());
            EXPECT_NEAR(first->bounds.width(), c.first_fill, 1e-3f);
            // Together with the width this shows that the fill grows rightward from the track's
            // left edge.
            EXPECT_EQ(first->bounds.left, tracks[0].bounds.left);
        }
    }
}

// Just the position falls back to zero; the duration beside it keeps its value.
TEST(TransportBar, ANonFinitePlayheadReadsAsZero) {
    TransportScene scene;
    scene.snapshot = with_take();
    scene.snapshot.playhead = std::numeric_limits<double>::quiet_NaN();
    scene.frame();
    EXPECT_TRUE(scene.node("00:00.00 / 01:00.00").has_value());
}

TEST(TransportBar, MinutesSecondsTexts) {
    struct Case {
        double seconds;
        const char* want;
    };
    // Negative and NaN input give zero. Minutes have at least two digits and grow as needed, so
    // 6000 seconds read "100:00.00". They stop at 4294967295, the largest unsigned 32-bit value,
    // and anything beyond, infinity included, reads as the last hundredth of that minute. Rounding
    // goes to the nearest hundredth: 59.994 is 5999.4 hundredths and stays at 59.99.
    const Case cases[] = {
        {65.25, "01:05.25"},
        {0.0, "00:00.00"},
        {-3.0, "00:00.00"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00.00"},
        {12.5, "00:12.50"},
        {119.996, "02:00.00"},  // rounded to hundredths before the minutes are taken
        {59.994, "00:59.99"},
        {6000.0, "100:00.00"},
        {4294967295.0 * 60.0 + 30.0, "4294967295:30.00"},
        {1e300, "4294967295:59.99"},
        {std::numeric_limits<double>::infinity(), "4294967295:59.99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(format_minutes_seconds(c.seconds), c.want);
    }
}

}  // namespace
}  // namespace kavri_pitch
