/*
 * Checks the master panel: the level control, the Peak Guard button with its popover, the readouts
 * and the column layout. Most tests draw the panel over a rack, meters and view state that they
 * own, then read back nodes, drawn text and queued actions; nothing applies those actions to the
 * rack. One test runs the whole editor instead and follows a drag to the notifications the host
 * receives, and a last one compares both layouts with a stored picture. Nodes are found only after
 * frames have run, so each test settles before it looks or clicks.
 */
#include "sorvint/views/panels/master.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build_paths.hpp"
#include "editor/support/view_frames.hpp"
#include "kavri/components/fader.hpp"
#include "kavri/components/popover.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "rack/domain/parameter/param_address.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/views/panels/peak_guard.hpp"
#include "raster/testing/golden_image.hpp"
#include "state/editor/editor_bench.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

constexpr float kPanelWidth = 400.0f;

// The panel at `available` points of width in a 400-point column, over a
// rack and meters the test sets.
struct MasterFrames : ViewFrames {
    // The model points at this object's own rack and the callback holds this, so the fixture must
    // not be copied or moved. The column stays 400 points wide, and an indent takes away the rest:
    // 260 available means an indent of 140.
    explicit MasterFrames(float available_width) : ViewFrames(kPanelWidth + 20.0f, 460.0f), available(available_width) {
        model.rack = &rack;
        draw = [this] {
            ImGui::SetCursorScreenPos({10.0f, 10.0f});
            ImGui::BeginChild("master", {kPanelWidth, 440.0f}, false, ImGuiWindowFlags_NoBackground);
            ImGui::Indent(kPanelWidth - available);
            master_level_panel(kit(), model, view, actions);
            ImGui::EndChild();
        };
    }
    // The level control's node, labelled in the active language.
    const kavri::AccessNode& level() {
        // The label is translated with the same language the panel reads from the kit, so the
        // lookup still works after a test changes the language.
        const kavri::TextCatalog catalog = sorvint::text_catalog_for(kavri::read_active_language(kit()));
        const kavri::AccessNode* n = node(AccessRole::Slider, kavri::translate_text(catalog, "Level"));
        EXPECT_NE(n, nullptr);
        // Returned when the slider is missing, so the test records a failure and goes on instead
        // of dereferencing null. It has to be static because the function returns a reference.
        static const kavri::AccessNode none{};
        return n != nullptr ? *n : none;
    }
    // Null until the button has been drawn. Both layouts give it the same name, so this finds the
    // icon button as well as the labelled one.
    const kavri::AccessNode* guard_button() { return node(AccessRole::Button, "Peak Guard"); }
    // The ceiling slider exists only inside the popover, so its node tells whether the popover is
    // open.
    bool popover_open() { return node(AccessRole::Slider, "Ceiling") != nullptr; }

    // Read on every draw, so a test can switch layouts between frames by assigning to it.
    float available;
    rack::RackState rack = rack::rack_default();
    ShellModel model;
};

// The control's enum value becomes the address's index byte, which is how the edits of the guard's
// knobs are told apart.
rack::ParamAddress guard_address(fx::PeakGuardControl control) {
    return {rack::ParamOperation::PeakGuardControl, static_cast<std::uint8_t>(control), 0};
}
constexpr rack::ParamAddress kLevelAddress{rack::ParamOperation::MasterLevel, 0, 0};

TEST(MasterPanel, TheWideLayoutStartsAt260PointsWithAKnobAndTheCompactButton) {
    struct Case {
        float available;
        bool wide;
    };
    // 259.9 lies just under the limit and must already give the narrow layout, while exactly 260
    // counts as wide.
    for (const Case c : {Case{260.0f, true}, Case{259.9f, false}, Case{400.0f, true}, Case{120.0f, false}}) {
        SCOPED_TRACE(c.available);
        MasterFrames f(c.available);
        f.settle(3);
        const kavri::Rect level = f.level().rect;
        // The fader is one 38-point strip; the knob's cell is taller.
        EXPECT_EQ(level.height() == kavri::kFaderHeight, !c.wide);
        const kavri::AccessNode* button = f.guard_button();
        ASSERT_NE(button, nullptr);
        // The compact form is a square icon button.
        EXPECT_EQ(button->rect.width() == button->rect.height(), c.wide);
        // In the wide layout the button sits beside the knob, within two column widths of it; in
        // the narrow one it lies below the fader.
        if (c.wide) {
            EXPECT_LT(button->rect.left, level.left + 2.0f * kMasterColumnCap);
        } else {
            EXPECT_GT(button->rect.top, level.bottom);
        }
    }
}

TEST(MasterPanel, TheLevelControlReadsTheSignedLevelInBothLayouts) {
    struct Case {
        float level;
        kavri::UiLanguage language;
        const char* text;
    };
    // 300 points give the wide layout with the knob and 220 the narrow one with the fader, so both
    // controls have to format the level alike.
    for (const float available : {300.0f, 220.0f}) {
        // A level that rounds to zero loses its sign: 0.0004 reads 0.0 dB, not +0.0 dB. German
        // changes the decimal point to a comma and keeps the plus.
        for (const Case c : {Case{3.0f, kavri::UiLanguage::English, "+3.0 dB"},
                             Case{0.0004f, kavri::UiLanguage::English, "0.0 dB"},
                             Case{-12.0f, kavri::UiLanguage::English, "-12.0 dB"},
                             Case{3.0f, kavri::UiLanguage::German, "+3,0 dB"}}) {
            SCOPED_TRACE(std::to_string(available) + " " + c.text);
            MasterFrames f(available);
            kavri::set_active_language(f.kit(), c.language);
            f.rack.master_level_db = c.level;
            f.settle(2);
            EXPECT_EQ(f.level().value, c.text);
        }
    }
}

TEST(CentredColumns, ColumnsAreAtMost168PointsAndCentredOnAThirtySecond) {
    struct Case {
        float available;
        float spacing;
        ColumnsPlace place;
    };
    // Two columns of 168 and a gap of 8 cap the total at 344, so 400 leaves (400 - 344) / 2 = 28
    // as the indent. 300 is under the cap and gives (300 - 8) / 2 = 146 per column. 345.05 leaves
    // 0.525, which is 16.8 thirty-seconds and becomes 17. At 4 points the total stays at the gap's
    // 8, with column and indent held at zero.
    for (const Case c : {Case{400.0f, 8.0f, {28.0f, 344.0f, 168.0f}},
                         Case{300.0f, 8.0f, {0.0f, 300.0f, 146.0f}},
                         Case{345.05f, 8.0f, {17.0f / 32.0f, 344.0f, 168.0f}},
                         Case{4.0f, 8.0f, {0.0f, 8.0f, 0.0f}}}) {
        SCOPED_TRACE(c.available);
        const ColumnsPlace got = centred_columns_place(c.available, c.spacing, 2);
        EXPECT_FLOAT_EQ(got.indent, c.place.indent);
        EXPECT_FLOAT_EQ(got.total, c.place.total);
        EXPECT_FLOAT_EQ(got.column, c.place.column);
    }
}

TEST(CentredColumns, EachColumnGetsItsWidthAsTheAvailableWidth) {
    ViewFrames f(420.0f, 100.0f);
    std::vector<ImVec2> seen;
    f.draw = [&] {
        // Cleared on each draw, so the list holds one pass only, however many frames run.
        seen.clear();
        ImGui::SetCursorScreenPos({10.0f, 10.0f});
        ImGui::BeginChild("columns", {400.0f, 80.0f}, false, ImGuiWindowFlags_NoBackground);
        centred_columns(2, [&](std::size_t) {
            // The vector is used as a plain pair: x holds the column's left edge on screen and y
            // the width available inside it, not a vertical position.
            seen.push_back({ImGui::GetCursorScreenPos().x, ImGui::GetContentRegionAvail().x});
            ImGui::Dummy({10.0f, 10.0f});
        });
        ImGui::EndChild();
    };
    f.frame();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const ColumnsPlace place = centred_columns_place(400.0f, spacing, 2);
    ASSERT_EQ(seen.size(), 2u);
    // The child window starts at x = 10, so the indent is added to that. The second column follows
    // after one column width and one gap.
    EXPECT_FLOAT_EQ(seen[0].x, 10.0f + place.indent);
    EXPECT_FLOAT_EQ(seen[1].x, 10.0f + place.indent + place.column + spacing);
    EXPECT_FLOAT_EQ(seen[0].y, kMasterColumnCap);
    EXPECT_FLOAT_EQ(seen[1].y, kMasterColumnCap);
}

TEST(MasterPanel, ReadoutsShowTheReductionAndThePeakOrADash) {
    struct Case {
        float reduction;
        float peak;
        const char* reduction_text;
        const char* peak_text;
    };
    // A negative reduction is shown as zero. A peak of -59.0 is still a dash, and -58.9 is the
    // first value tried that gets a number. 4.25 is exact in a float, so the expected 4.3 also
    // fixes that this half rounds up.
    for (const Case c : {Case{-0.3f, -59.0f, "0.0 dB", "\u2014"}, Case{4.25f, -58.9f, "4.3 dB", "-58.9 dBFS"}}) {
        SCOPED_TRACE(c.peak_text);
        MasterFrames f(220.0f);
        // With the level at -6 its own readout can't be taken for the expected 0.0 dB of the
        // reduction.
        f.rack.master_level_db = -6.0f;
        f.model.meters.reduction_db = c.reduction;
        f.model.meters.peak_db = c.peak;
        f.settle(2);
        EXPECT_TRUE(f.text_origin(c.reduction_text, 12.5f, kavri::FontFamily::Monospace).has_value());
        EXPECT_TRUE(f.text_origin(c.peak_text, 12.5f, kavri::FontFamily::Monospace).has_value());
    }
}

TEST(MasterPanel, ThePeakUnitIsTruePeakOnlyOnceTheHostTookTheGuardsLatency) {
    struct Case {
        fx::GuardMode mode;
        std::optional<std::uint32_t> latency;
        const char* text;
    };
    // A latency the host has reported decides the unit over the guard's mode: 0 gives dBFS even in
    // true peak mode, and 384 gives dBTP even in live mode. Only when none is reported does the
    // mode decide.
    for (const Case c : {Case{fx::GuardMode::TruePeak, 0u, "-20.0 dBFS"},
                         Case{fx::GuardMode::TruePeak, 384u, "-20.0 dBTP"},
                         Case{fx::GuardMode::TruePeak, std::nullopt, "-20.0 dBTP"},
                         Case{fx::GuardMode::Live, std::nullopt, "-20.0 dBFS"},
                         Case{fx::GuardMode::Live, 384u, "-20.0 dBTP"}}) {
        SCOPED_TRACE(c.text);
        MasterFrames f(300.0f);
        f.rack.guard.mode = c.mode;
        f.view.latency_samples = c.latency;
        f.model.meters.peak_db = -20.0f;
        f.settle(2);
        EXPECT_TRUE(f.text_origin(c.text, 12.5f, kavri::FontFamily::Monospace).has_value());
    }
}

TEST(PeakGuardInfo, TheLatencyFollowsTheRateAndWaitsForTheHost) {
    struct Case {
        std::uint32_t rate;
        fx::GuardMode mode;
        std::optional<std::uint32_t> latency;
        float ms;
        bool pending;
    };
    // True peak mode gives 384 * 1000 / rate: 8.0 ms at 48000 and 8.707 at 44100. The rate is held
    // at 8000 or more, so 4000 also gives 48.0. Live mode gives 0 whatever the host reports. The
    // latency is pending when a reported value disagrees with the mode, 0 in true peak or 384 in
    // live; with none reported there is nothing to wait for.
    for (const Case c : {Case{48000, fx::GuardMode::TruePeak, 384u, 8.0f, false},
                         Case{44100, fx::GuardMode::TruePeak, 384u, 8.70748f, false},
                         Case{8000, fx::GuardMode::TruePeak, 384u, 48.0f, false},
                         Case{4000, fx::GuardMode::TruePeak, 384u, 48.0f, false},
                         Case{48000, fx::GuardMode::TruePeak, 0u, 8.0f, true},
                         Case{48000, fx::GuardMode::TruePeak, std::nullopt, 8.0f, false},
                         Case{48000, fx::GuardMode::Live, 0u, 0.0f, false},
                         Case{48000, fx::GuardMode::Live, 384u, 0.0f, true}}) {
        SCOPED_TRACE(c.rate);
        rack::RackState rack = rack::rack_default();
        rack.guard.mode = c.mode;
        EditorViewState view;
        view.sample_rate = c.rate;
        view.latency_samples = c.latency;
        const PeakGuardInfo info = peak_guard_info(rack, view);
        EXPECT_NEAR(info.latency_ms, c.ms, 1e-3);
        EXPECT_EQ(info.mode, c.mode);
        EXPECT_EQ(info.latency_pending, c.pending);
    }
}

// The popover shows one of two lines: the waiting text while the host still reports 0, or the
// lookahead once it reports 384, which is 8.00 ms at 48000 Hz.
TEST(MasterPanel, ThePopoverWaitsForTheHostsLatencyAfterTheGuardWentTruePeak) {
    for (const std::uint32_t latency : {0u, 384u}) {
        SCOPED_TRACE(latency);
        MasterFrames f(220.0f);
        f.rack.guard.mode = fx::GuardMode::TruePeak;
        f.view.sample_rate = 48000;
        f.view.latency_samples = latency;
        f.settle(2);
        // The button's node is dereferenced without a null check, so the frames before this click
        // must already have drawn it.
        f.click(centre(f.guard_button()->rect));
        f.settle(3);
        ASSERT_TRUE(f.popover_open());
        const bool pending = f.text_origin("Awaiting host latency update", 12.0f).has_value();
        EXPECT_EQ(pending, latency == 0);
        EXPECT_EQ(f.text_origin("Lookahead 8.00 ms", 12.0f).has_value(), latency == 384);
    }
}

TEST(EmitLevelGestures, BeginAndValueAtTheStartThenTheEnd) {
    struct Case {
        DragGesture gesture;
        EditorActionList expected;
    };
    // The three flags act as start, change and end, in that order. A start sends the value even
    // without a change, and a start with a change sends it only once. An end alone sends no value.
    // Begin must come before the value and the end after it, so that the value falls inside the
    // edit.
    const std::vector<Case> cases = {
        {{true, true, true},
         {action::BeginParamEdit{kLevelAddress}, action::SetMasterLevel{-3.5f}, action::EndParamEdit{kLevelAddress}}},
        {{true, false, false}, {action::BeginParamEdit{kLevelAddress}, action::SetMasterLevel{-3.5f}}},
        {{false, true, false}, {action::SetMasterLevel{-3.5f}}},
        {{false, true, true}, {action::SetMasterLevel{-3.5f}, action::EndParamEdit{kLevelAddress}}},
        {{false, false, true}, {action::EndParamEdit{kLevelAddress}}},
        {{false, false, false}, EditorActionList{}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EditorActionList actions;
        emit_level_gestures(cases[i].gesture, -3.5f, actions);
        EXPECT_EQ(actions, cases[i].expected);
    }
}

TEST(PeakGuardValueText, TheKnobShowsThePlainValueInTheLanguage) {
    struct Case {
        fx::PeakGuardControl control;
        float normalized;
        bool true_peak;
        kavri::UiLanguage language;
        const char* text;
    };
    // The knob's position from 0 to 1 is turned into the plain value: a ceiling of 1.0 is 0 dB and
    // 0.5 is -9 dB, a release of 0.0 is 5 ms, and auto release is a straight percentage. The true
    // peak flag changes only the unit of the ceiling, not its number.
    for (const Case c : {Case{fx::PeakGuardControl::Ceiling, 1.0f, false, kavri::UiLanguage::English, "0.00 dBFS"},
                         Case{fx::PeakGuardControl::Ceiling, 0.5f, true, kavri::UiLanguage::English, "-9.00 dBTP"},
                         Case{fx::PeakGuardControl::Ceiling, 0.5f, true, kavri::UiLanguage::German, "-9,00 dBTP"},
                         Case{fx::PeakGuardControl::Release, 0.0f, false, kavri::UiLanguage::English, "5 ms"},
                         Case{fx::PeakGuardControl::AutoRelease, 0.35f, false, kavri::UiLanguage::English, "35%"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(peak_guard_value_text(sorvint::text_catalog_for(c.language), c.control, c.normalized, c.true_peak), c.text);
    }
}

// Compares whole actions including their addresses, so an edit of another parameter isn't counted.
std::size_t count_of(const EditorActionList& actions, const EditorAction& wanted) {
    return static_cast<std::size_t>(std::count(actions.begin(), actions.end(), wanted));
}

// Closing the popover in the middle of a drag takes the knob away before the mouse is released,
// yet the edit it began still has to be ended, or it would stay open. Without a held knob, closing
// must end nothing.
TEST(PeakGuardButton, ClosingThePopoverEndsTheHeldKnobsEditOnceAndNothingElse) {
    for (const bool hold : {true, false}) {
        SCOPED_TRACE(hold);
        MasterFrames f(220.0f);
        f.settle(2);
        f.click(centre(f.guard_button()->rect));
        f.settle(2);
        ASSERT_TRUE(f.popover_open());
        // Kept as a point, because the knob's node is gone once the popover closes and the release
        // still needs the position.
        const kavri::Point knob = centre(f.node(AccessRole::Slider, "Release")->rect);
        // Drops whatever opening the popover queued, so the counts below cover the drag and the
        // closing alone.
        f.actions.clear();
        if (hold) {
            // Move, press and drag go in separate frames, so the knob can be hovered before the
            // press and held before the pointer moves.
            f.frame({move_to(knob)});
            f.frame({press_at(knob)});
            f.frame({move_to({knob.x, knob.y - 12.0f})});
            EXPECT_EQ(count_of(f.actions, action::BeginParamEdit{guard_address(fx::PeakGuardControl::Release)}), 1u);
        }
        f.frame({key_press(kavri::Key::Escape)});
        // The release comes one frame after Escape, when the edit should already have ended. It
        // must not add a second end.
        f.frame({release_at(knob)});
        EXPECT_FALSE(f.popover_open());
        f.settle(2);
        // Counts ends for any address. Together with the address check below, this shows that the
        // single end belongs to the release knob.
        const std::size_t ends = static_cast<std::size_t>(std::count_if(
            f.actions.begin(), f.actions.end(), [](const EditorAction& a) { return std::holds_alternative<action::EndParamEdit>(a); }));
        EXPECT_EQ(ends, hold ? 1u : 0u);
        if (hold) {
            EXPECT_EQ(count_of(f.actions, action::EndParamEdit{guard_address(fx::PeakGuardControl::Release)}), 1u);
        }
    }
}

TEST(PeakGuardButton, TheCompactAndTheLabelledButtonShareOnePopover) {
    MasterFrames f(220.0f);
    f.settle(2);
    f.click(centre(f.guard_button()->rect));
    f.settle(2);
    ASSERT_TRUE(f.popover_open());
    // Swaps the labelled button for the compact one while the popover is open. The popover has to
    // stay open, which needs both buttons to share its open state.
    f.available = 300.0f;  // the wide layout's compact button
    f.settle(2);
    EXPECT_TRUE(f.popover_open());
    ASSERT_NE(f.guard_button(), nullptr);
    EXPECT_TRUE(f.guard_button()->selected);
    // A click on the button of an open popover has to close it, not close and reopen it.
    f.click(centre(f.guard_button()->rect));
    EXPECT_FALSE(f.popover_open());
}

// The popover's card as ImGui placed it this pass; none while closed.
std::optional<kavri::Rect> guard_popover_card() {
    // ImGui keeps windows in this list after they stop being drawn, so the active flag is needed
    // to skip a closed popover. Child windows carry their parent's name followed by a slash, and
    // leaving out names with a slash keeps only the card itself.
    for (const ImGuiWindow* w : GImGui->Windows) {
        const std::string_view name = w->Name;
        if (w->Active && name.starts_with("##kavri-popover-") && name.find('/') == std::string_view::npos) {
            return kavri::Rect{w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y};
        }
    }
    return std::nullopt;
}

TEST(PeakGuardButton, TheCardFitsEveryKnobOfThePopover) {
    MasterFrames f(220.0f);
    std::optional<kavri::Rect> card;
    // A copy of the fixture's callback, taken before it is replaced. Calling f.draw inside the new
    // callback would make it call itself.
    const std::function<void()> panel = f.draw;
    f.draw = [&] {
        panel();
        // Read right after the panel in the same pass, so the card's rectangle belongs to the
        // frame just drawn. It goes back to none if the popover is closed.
        card = guard_popover_card();
    };
    f.settle(2);
    f.click(centre(f.guard_button()->rect));
    f.settle(4);
    ASSERT_TRUE(card.has_value());
    EXPECT_FLOAT_EQ(card->width(), 302.0f);
    // The card without its margins, which is the area where content can show.
    const kavri::Rect visible{card->left + kavri::kPopoverMarginX, card->top + kavri::kPopoverMarginY,
                              card->right - kavri::kPopoverMarginX, card->bottom - kavri::kPopoverMarginY};
    // The half point of tolerance applies to top and bottom only; left and right have to fit
    // exactly.
    const auto shown = [&](const kavri::Rect& r) {
        return r.left >= visible.left && r.right <= visible.right && r.top >= visible.top - 0.5f &&
               r.bottom <= visible.bottom + 0.5f;
    };
    // The second column starts halfway across the options.
    const kavri::AccessNode* release = f.node(AccessRole::Slider, "Release");
    ASSERT_NE(release, nullptr);
    EXPECT_GE(release->rect.left, visible.left + peak_guard_options_width(visible.width()) / 2.0f);

    // Each knob's cell (label, dial and value text) shows whole without scrolling.
    for (const char* label : {"Ceiling", "Release", "Hold", "Auto Release"}) {
        SCOPED_TRACE(label);
        const kavri::AccessNode* knob = f.node(AccessRole::Slider, label);
        ASSERT_NE(knob, nullptr);
        EXPECT_TRUE(shown(knob->rect)) << knob->rect.top << ".." << knob->rect.bottom << " in " << visible.top << ".."
                                       << visible.bottom;
    }
    EXPECT_TRUE(f.popover_open());
}

// The studio rail's master level in the whole editor, over the host link.
TEST(MasterPanel, DraggingTheRailsLevelFaderReachesTheHostAsOneGesture) {
    // Two frames run before the search, so that the fader's node exists.
    EditorBench bench(true);
    bench.frame();
    bench.frame();
    const kavri::AccessNode* fader = nullptr;
    for (const kavri::AccessNode& n : bench.headless.kit().access_nodes()) {
        // If several sliders had this label, the last one would be kept. The pointer is used only
        // up to the next frame; after that the copied centre point is enough.
        if (n.role == AccessRole::Slider && n.label == "Level") fader = &n;
    }
    ASSERT_NE(fader, nullptr);
    // The height tells that the rail uses the narrow layout, so a sideways drag is the right
    // gesture.
    EXPECT_EQ(fader->rect.height(), kavri::kFaderHeight);
    const kavri::Point at = centre(fader->rect);
    // Empties the list of notifications so far, so the first one checked below comes from the
    // drag.
    bench.take_received();
    // Runs one editor frame in its fixed order: the state's work before the frame comes first,
    // then its update inside the frame, which sees this step's input events.
    const auto step = [&](std::vector<kavri::InputEvent> events) {
        bench.state.before_frame(bench.headless.kit());
        bench.headless.frame(events, [&] { bench.state.update(bench.headless.kit()); });
    };
    step({move_to(at)});
    step({press_at(at)});
    step({move_to({at.x + 20.0f, at.y})});
    step({move_to({at.x + 40.0f, at.y})});
    step({release_at({at.x + 40.0f, at.y})});
    // One more frame without input, so that a late or repeated notification would still land in
    // the list checked below.
    step({});

    const auto id = rack::param_index_of(kLevelAddress);
    ASSERT_TRUE(id.has_value());
    const std::vector<HostNotification> got = bench.received();
    // Guards the indexing below: a begin, at least one value and an end. With exactly three
    // entries, the first and the last value would be the same one and the comparison of the two
    // would fail, so the drag really has to send two different values.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.front().kind, NotificationKind::BeginEdit);
    EXPECT_EQ(got.back().kind, NotificationKind::EndEdit);
    // Every notification must name the level parameter, and everything between the first and the
    // last must be a value. This rules out a second begin or end in the middle of the drag.
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].parameter_id, *id);
        if (i > 0 && i + 1 < got.size()) {
            EXPECT_EQ(got[i].kind, NotificationKind::PerformEdit);
        }
    }
    EXPECT_NE(got[1].value, got[got.size() - 2].value);
    // Dragging to the right has to raise the level in the live rack too, not just in the
    // notifications.
    EXPECT_GT(bench.live().master_level_db, 0.0f);
}

TEST(MasterPanelGolden, TheWideAndTheNarrowLayoutSideBySide) {
    ViewFrames f(560.0f, 300.0f);
    rack::RackState rack = rack::rack_default();
    rack.master_level_db = -3.5f;
    rack.guard.mode = fx::GuardMode::TruePeak;
    ShellModel model;
    model.rack = &rack;
    model.meters.output_db = -14.0f;
    model.meters.peak_db = -4.2f;
    model.meters.input_db = -18.5f;
    model.meters.reduction_db = 2.4f;
    f.view.sample_rate = 48000;
    // The latency matches the true peak mode set above, so the picture shows the settled state and
    // not the one waiting for the host.
    f.view.latency_samples = kGuardLatencySamples;
    f.draw = [&] {
        const auto column = [&](const char* id, float x, float width) {
            ImGui::SetCursorScreenPos({x, 16.0f});
            ImGui::BeginChild(id, {width, 270.0f}, false, ImGuiWindowFlags_NoBackground);
            master_level_panel(f.kit(), model, f.view, f.actions);
            ImGui::EndChild();
        };
        // 300 points are above the limit of 260 and 212 below it, so one picture holds both
        // layouts. The first column ends at 316 and the second starts at 332, which leaves 16
        // points between them and 16 at the right edge of the 560-point frame.
        column("wide", 16.0f, 300.0f);
        column("narrow", 332.0f, 212.0f);
    };
    const std::vector<std::uint32_t> drawn = f.render(6);
    // The size passed here has to match the one the frames were created with, as the pixels come
    // as one flat list without dimensions.
    const raster::testing::GoldenResult result = raster::testing::check_golden(
        std::filesystem::path(build_paths::kGoldenDir) / "rack" / "master-panel.png", drawn, 560, 300);
    EXPECT_TRUE(result.passed) << result.message;
}

}  // namespace
}  // namespace sorvint::testing
