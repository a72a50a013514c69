/*
 * Runs the expression lanes strip in a headless UI and checks the actions it returns, the drag it
 * stores and the shapes it draws. LanesScene holds the notes, the selection and the last pointer;
 * each call of its frame draws the strip once and hands back that frame's actions. A first frame
 * without input is needed, because the layout that turns times and values into points is worked
 * out there. Pointer scripts then play one frame per state, and the actions they give are compared
 * with a list. Some tests call the layout, label and playhead functions directly.
 */
#include "kavri_pitch/expression_lanes.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "components/canvas/canvas_colours.hpp"
#include "components/canvas/lanes_values.hpp"
#include "components/lanes/lanes_layout.hpp"
#include "kavri_pitch/note_canvas.hpp"
#include "support/canvas_driver.hpp"
#include "support/canvas_fixtures.hpp"
#include "support/drawn_shapes.hpp"
#include "support/widget_scene.hpp"

namespace kavri_pitch {
namespace {

using testing::SyntheticPointer;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Four notes in a window of 8 s over an 800-point plot (100 points a
// second): 1 and 2 selected, 3 only 5 points long, 4 without a gain.
struct LanesScene {
    kavri::testing::HeadlessContext headless{1000.0f, 400.0f};
    // The notes run in time order and do not overlap, so a point in the plot belongs to one note
    // at most, even with the wider hit zone of note 3.
    std::vector<NoteBlob> notes;
    // The lanes hold a pointer to this member, so a copy of the scene would still point at the
    // selection of the one it was copied from.
    NoteSelection selection{1, 2};
    ExpressionLanes lanes;
    bool dark = true;
    float height = 164.0f;  // a 144-point plot: 4 points a decibel, 6 a semitone
    lanes::LanesLayout layout;
    SyntheticPointer last;

    LanesScene() {
        notes = {testing::note_at(1, 0.5, 1.0, 60.0f), testing::note_at(2, 1.5, 2.0, 62.0f),
                 testing::note_at(3, 2.5, 2.55, 64.0f), testing::note_at(4, 4.0, 5.0, 65.0f)};
        notes[0].gain = -6.0f;
        notes[1].gain = 2.0f;
        notes[2].gain = -3.0f;
        // A gain that is not finite stands for a note without a value.
        notes[3].gain = kNaN;
        // The 8 s window and the key column go with the 891-point host: 891 less 64 on the left
        // and 27 on the right leaves the 800-point plot that x_at counts on.
        lanes.window = {0.0, 8.0};
        lanes.selection = &selection;
        lanes.key_column_width = 64.0f;
    }

    kavri::KitContext& kit() { return headless.kit(); }

    std::vector<LaneAction> frame(const SyntheticPointer& pointer = {}) {
        std::vector<LaneAction> actions;
        // Handed over again for every frame, so a change a test makes to the scene's notes is seen
        // by the next one.
        lanes.notes = notes;
        // The events are made from the step between the last pointer and this one, so a press or
        // release is a change between two calls. That is why last is updated after the frame.
        headless.frame(testing::pointer_events(last, pointer), [&] {
            testing::install_appearance(kit(), dark);
            ImGui::SetCursorScreenPos({20.0f, 20.0f});
            ImGui::BeginChild("host", {891.0f, height});
            const ImVec2 at = ImGui::GetCursorScreenPos();
            const ImVec2 room = ImGui::GetContentRegionAvail();
            // Built from the same cursor and room that the strip is about to get, so it has to
            // come before the strip is drawn and the cursor moves on.
            layout = lanes::lanes_layout({at.x, at.y}, room.x, room.y, lanes.key_column_width);
            actions = show_expression_lanes(lanes, kit());
            ImGui::EndChild();
        });
        last = pointer;
        return actions;
    }

    const canvas::LaneSpec& spec() const { return canvas::lane_spec(lanes.active); }
    // Holds for a window that starts at 0 with 100 points a second, and needs a frame to have run,
    // as does y_of.
    float x_at(double t) const { return layout.plot.left + static_cast<float>(t) * 100.0f; }
    float y_of(float v) const { return lanes::value_y(layout.plot, spec(), v); }
    kavri::Point at(double t, float v) const { return {x_at(t), y_of(v)}; }
    // Finds the tab by its accessible label, so the tests do not depend on the order or height of
    // the tabs. A missing tab is recorded as a failure, but the script goes on.
    kavri::Point tab(const std::string& name) {
        const std::optional<kavri::AccessNode> node = testing::node_labelled(kit(), name);
        if (!node) {
            ADD_FAILURE() << "no tab " << name;
            return {};
        }
        return {(node->rect.left + node->rect.right) / 2.0f, (node->rect.top + node->rect.bottom) / 2.0f};
    }
    // Presses on note 2 at value `from` and drags it to `to`, past the drag threshold.
    void drag_note_two(float from, float to) {
        // The middle of note 2, which runs from 1.5 to 2.0 s.
        const float x = x_at(1.75);
        frame({kavri::Point{x, y_of(from)}, false});
        frame({kavri::Point{x, y_of(from)}, true});
        EXPECT_FALSE(stored_drag().has_value());  // not yet past the drag threshold
        // The button is still down when this returns, so the caller can look at the running drag
        // and has to send the release itself.
        frame({kavri::Point{x, y_of(to)}, true});
    }
    // Reads the drag from where the widget keeps it between frames, under an id made from the
    // lanes' own id. It is empty when no drag runs.
    std::optional<LaneDrag> stored_drag() { return kit().memory().read<LaneDrag>(lane_ids(lanes.id).active_lane_drag); }
};

SyntheticPointer down(kavri::Point p) { return {p, true}; }
SyntheticPointer up(kavri::Point p) { return {p, false}; }

// A press and a release at one point, in two frames after a move there.
std::vector<SyntheticPointer> click(kavri::Point p) { return {up(p), down(p), up(p)}; }

struct WantValues {
    std::vector<NoteValue> values;
    bool commit = false;
    LaneKind lane = LaneKind::Gain;
};
using Want = std::variant<SelectLane, WantValues>;

void expect_actions(const std::vector<LaneAction>& got, const std::vector<Want>& want) {
    // An ASSERT leaves this helper but not the test that called it. Here it keeps the loop from
    // reading past the end of the shorter list.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "action " << i);
        if (const auto* select = std::get_if<SelectLane>(&want[i])) {
            ASSERT_TRUE(std::holds_alternative<SelectLane>(got[i]));
            EXPECT_EQ(std::get<SelectLane>(got[i]), *select);
            continue;
        }
        const WantValues& w = std::get<WantValues>(want[i]);
        ASSERT_TRUE(std::holds_alternative<SetLaneValues>(got[i]));
        const SetLaneValues& g = std::get<SetLaneValues>(got[i]);
        EXPECT_EQ(g.commit, w.commit);
        EXPECT_EQ(g.lane, w.lane);
        ASSERT_EQ(g.values.size(), w.values.size());
        for (std::size_t k = 0; k < g.values.size(); ++k) {
            EXPECT_EQ(g.values[k].id, w.values[k].id);
            // Values are rounded to the lane's step on floats.
            EXPECT_NEAR(g.values[k].value, w.values[k].value, 1e-4f);
        }
    }
}

TEST(ExpressionLanes, PointerScriptsGiveTheirActions) {
    struct Case {
        const char* name;
        LaneKind active;
        // The script, built once the strip has been laid out.
        std::function<std::vector<SyntheticPointer>(LanesScene&)> script;
        std::vector<Want> want;
    };
    // A click on a selected bar sets that note to the clicked value and moves the rest of the
    // selection by the same amount. Note 2 goes from 2 to 5, an offset of 3, so note 1 goes from
    // -6 to -3. An unselected note changes alone and leaves the selection's values as they are.
    const Case cases[] = {
        {"a click on another tab selects its lane",
         LaneKind::Gain,
         [](LanesScene& s) { return click(s.tab("Formant")); },
         {SelectLane{LaneKind::Formant}}},
        {"a click on the active tab does nothing",
         LaneKind::Gain,
         [](LanesScene& s) { return click(s.tab("Gain")); },
         {}},
        {"a click on a selected bar moves the selection by one offset, committed",
         LaneKind::Gain,
         [](LanesScene& s) { return click(s.at(1.75, 5.0f)); },
         {WantValues{{{1, -3.0f}, {2, 5.0f}}, true, LaneKind::Gain}}},
        {"a click on an unselected bar sets that note alone",
         LaneKind::Gain,
         [](LanesScene& s) { return click(s.at(2.52, 4.0f)); },
         {WantValues{{{3, 4.0f}}, true, LaneKind::Gain}}},
        {"a short note is hit 3 points before its start",
         LaneKind::Gain,
         [](LanesScene& s) {
             // Note 3 is drawn from 250 to 255 points into the plot, but its hit zone runs from
             // 247 to 263, so that a very short note can still be caught.
             return click({s.x_at(2.5) - 3.0f, s.y_of(1.0f)});
         },
         {WantValues{{{3, 1.0f}}, true, LaneKind::Gain}}},
        {"and 13 points after it",
         LaneKind::Gain,
         [](LanesScene& s) {
             return click({s.x_at(2.5) + 13.0f, s.y_of(1.0f)});
         },
         {WantValues{{{3, 1.0f}}, true, LaneKind::Gain}}},
        {"but not 4 points before",
         LaneKind::Gain,
         [](LanesScene& s) {
             // One point outside the zone, which fixes its left edge together with the row for 3
             // points; 14 points does the same for the right edge.
             return click({s.x_at(2.5) - 4.0f, s.y_of(1.0f)});
         },
         {}},
        {"nor 14 after",
         LaneKind::Gain,
         [](LanesScene& s) {
             return click({s.x_at(2.5) + 14.0f, s.y_of(1.0f)});
         },
         {}},
        {"a note without a value starts from the default",
         LaneKind::Gain,
         [](LanesScene& s) { return click(s.at(4.5, -2.0f)); },
         {WantValues{{{4, -2.0f}}, true, LaneKind::Gain}}},
        {"the top of the plot is the top of the range",
         LaneKind::Gain,
         [](LanesScene& s) {
             // The top is 12 dB, so note 2 rises by 10, and note 1 follows from -6 to 4.
             return click({s.x_at(1.75), s.layout.plot.top});
         },
         {WantValues{{{1, 4.0f}, {2, 12.0f}}, true, LaneKind::Gain}}},
        {"a drag previews every frame and commits once on release",
         LaneKind::Formant,
         [](LanesScene& s) {
             // The press alone gives no action. The two moves give a preview each, and the release
             // takes its own position, 6, so the committed value need not be the last previewed
             // one.
             const float x = s.x_at(1.75);
             const float y = s.y_of(0.0f);
             return std::vector<SyntheticPointer>{up({x, y}), down({x, y}), down({x, s.y_of(3.0f)}),
                                                  down({x, s.y_of(5.0f)}), up({x, s.y_of(6.0f)})};
         },
         {WantValues{{{1, 3.0f}, {2, 3.0f}}, false, LaneKind::Formant},
          WantValues{{{1, 5.0f}, {2, 5.0f}}, false, LaneKind::Formant},
          WantValues{{{1, 6.0f}, {2, 6.0f}}, true, LaneKind::Formant}}},
        {"a drag that starts off every bar does nothing",
         LaneKind::Gain,
         [](LanesScene& s) {
             // 3.5 s lies in the gap between note 3, which ends at 2.55, and note 4, which starts
             // at 4.0.
             const float x = s.x_at(3.5);
             return std::vector<SyntheticPointer>{up({x, s.y_of(0.0f)}), down({x, s.y_of(0.0f)}),
                                                  down({x, s.y_of(6.0f)}), up({x, s.y_of(6.0f)})};
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scene for each row, since a drag or a value left in UI memory would leak into
        // the next one.
        LanesScene scene;
        scene.lanes.active = c.active;
        scene.frame();
        std::vector<LaneAction> got;
        for (const SyntheticPointer& p : c.script(scene)) {
            for (LaneAction& a : scene.frame(p)) {
                got.push_back(std::move(a));
            }
        }
        expect_actions(got, c.want);
        // Every script ends with the button up, so no drag may be left behind.
        EXPECT_FALSE(scene.stored_drag().has_value());
    }
}

TEST(ExpressionLanes, TheDragIsKeptInUiMemoryWhileItRuns) {
    LanesScene scene;
    scene.frame();
    scene.drag_note_two(2.0f, 4.0f);
    const float x = scene.x_at(1.75);
    std::optional<LaneDrag> drag = scene.stored_drag();
    ASSERT_TRUE(drag.has_value());
    // The drag keeps the values the notes had at the press and one offset for the selection. With
    // -6 and 2 stored and an offset of 2, a preview is counted from the start values, so moving
    // back and forth does not add up.
    EXPECT_EQ(drag->grabbed, 2u);
    EXPECT_EQ(drag->lane, LaneKind::Gain);
    ASSERT_EQ(drag->notes.size(), 2u);
    EXPECT_EQ(drag->notes[0].id, 1u);
    EXPECT_FLOAT_EQ(drag->notes[0].value, -6.0f);
    EXPECT_FLOAT_EQ(drag->grabbed_start, 2.0f);
    // The offset is worked out from the pointer's height in points, hence the tolerance.
    EXPECT_NEAR(drag->offset, 2.0f, 1e-3f);
    scene.frame(up({x, scene.y_of(4.0f)}));
    EXPECT_FALSE(scene.stored_drag().has_value());
}

TEST(ExpressionLanes, WithEditingDisabledNothingComesAndAStoredDragIsRemoved) {
    LanesScene scene;
    scene.frame();
    scene.drag_note_two(2.0f, 6.0f);
    const float x = scene.x_at(1.75);
    ASSERT_TRUE(scene.stored_drag().has_value());
    // Switched off while the button is down. That frame has to drop the stored drag, or the
    // release after it could still commit the value.
    scene.lanes.editing_enabled = false;
    EXPECT_TRUE(scene.frame(down({x, scene.y_of(8.0f)})).empty());
    EXPECT_FALSE(scene.stored_drag().has_value());
    EXPECT_TRUE(scene.frame(up({x, scene.y_of(8.0f)})).empty());
    // A new click must not start anything either while editing is off.
    for (const auto& p : click(scene.at(1.75, 3.0f))) {
        EXPECT_TRUE(scene.frame(p).empty());
    }
}

TEST(ExpressionLanes, ValuesStayInTheirLaneOnItsStep) {
    for (const canvas::LaneSpec& spec : canvas::kLaneSpecs) {
        SCOPED_TRACE(static_cast<int>(spec.kind));
        LanesScene scene;
        scene.lanes.active = spec.kind;
        scene.frame();
        const float x = scene.x_at(1.75);
        // A drag through odd heights, beyond both ends.
        const float middle = (scene.layout.plot.top + scene.layout.plot.bottom) / 2.0f;
        // The press is at half height, well away from the first move at 40 points above the plot,
        // so the drag starts with that move.
        std::vector<SyntheticPointer> script{up({x, middle}), down({x, middle})};
        // Heights counted from the top of the 144-point plot: -40 is above it and 300 below, so
        // both ends of the range are tried. The fractions land between steps.
        for (const float y : {-40.0f, 13.7f, 51.3f, 77.7f, 90.1f, 300.0f}) {
            script.push_back(down({x, scene.layout.plot.top + y}));
        }
        script.push_back(up({x, scene.layout.plot.top + 33.3f}));
        std::size_t count = 0;
        for (const SyntheticPointer& p : script) {
            for (const LaneAction& a : scene.frame(p)) {
                // std::get throws if an action is a SelectLane, so this also checks that the drag
                // gives nothing but values.
                for (const NoteValue& v : std::get<SetLaneValues>(a).values) {
                    ++count;
                    EXPECT_TRUE(std::isfinite(v.value));
                    EXPECT_GE(v.value, spec.min);
                    EXPECT_LE(v.value, spec.max);
                    // Clamping and rounding a value that is already on its step must give the very
                    // same float back, so the comparison is exact.
                    EXPECT_EQ(v.value, canvas::clamp_lane_value(spec.kind, v.value)) << v.value;
                }
            }
        }
        // Two selected notes in six moves and one release. Without this count the checks in the
        // loop could pass because no action came at all.
        EXPECT_EQ(count, 2u * 7u);
    }
}

TEST(ExpressionLanes, TheValueLabelCountsTheDraggedNotes) {
    // The count appears from two notes up. Vibrato is a ratio, so 1.5 reads as 150%.
    EXPECT_EQ(lanes::drag_value_label(LaneKind::Gain, 3.5f, 2), "+3.5 dB (2)");
    EXPECT_EQ(lanes::drag_value_label(LaneKind::Gain, 3.5f, 1), "+3.5 dB");
    EXPECT_EQ(lanes::drag_value_label(LaneKind::Vibrato, 1.5f, 12), "150% (12)");
}

TEST(ExpressionLanes, StripSizeAndTabWidth) {
    struct Case {
        float width, height, want_width, want_height;
    };
    // The width is at least 180 and the height stays between 84 and 200. A size that is NaN takes
    // the lower limits instead of passing into the layout.
    for (const Case& c :
         {Case{100.0f, 50.0f, 180.0f, 84.0f}, Case{900.0f, 300.0f, 900.0f, 200.0f}, Case{kNaN, kNaN, 180.0f, 84.0f}}) {
        SCOPED_TRACE(c.width);
        const lanes::LanesLayout l = lanes::lanes_layout({0.0f, 0.0f}, c.width, c.height, 64.0f);
        EXPECT_EQ(l.strip.width(), c.want_width);
        EXPECT_EQ(l.strip.height(), c.want_height);
        EXPECT_EQ(l.plot.left, 64.0f);
        EXPECT_EQ(l.plot.right, std::max(84.0f, c.want_width - 27.0f));
    }
    // A tab is 8 points narrower than its column, 64 to 56, but no narrower than 40: a column of
    // 30 would leave 22.
    EXPECT_EQ(lanes::tab_width(64.0f), 56.0f);
    EXPECT_EQ(lanes::tab_width(30.0f), 40.0f);
}

TEST(ExpressionLanes, BarsDefaultLineAndPlayheadByTheTable) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        LanesScene scene;
        scene.dark = dark;
        testing::sharp_edges(scene.headless);
        // with_playhead gives back changed lanes, and the scene takes them over with its window,
        // selection and key column kept.
        scene.lanes = with_playhead(scene.lanes, 3.0);
        scene.frame();
        const auto shapes = testing::drawn_shapes(scene.headless.drawn());
        // The scene stays on its default lane, so these must be the colours of the first entry in
        // the table.
        const kavri::Color lane = dark ? canvas::kLaneSpecs[0].dark : canvas::kLaneSpecs[0].light;
        // Notes 1 and 2 (selected) and 3; note 4 sits on the default line and has no bar.
        const auto strong = testing::shapes_of(shapes, canvas::scaled(lane, 0.44f));
        // Bars are found by their exact colour: selected ones have strength 0.44, others 0.24.
        const auto weak = testing::shapes_of(shapes, canvas::scaled(lane, 0.24f));
        ASSERT_EQ(strong.size(), 2u);
        ASSERT_EQ(weak.size(), 1u);
        // A bar reaches from the default line to the value. Note 1 is at -6 dB, so its top is at 0
        // and its bottom 24 points lower, at 4 points a decibel.
        EXPECT_NEAR(strong[0].bounds.left, scene.x_at(0.5), 0.01f);
        EXPECT_NEAR(strong[0].bounds.top, scene.y_of(0.0f), 0.01f);
        EXPECT_NEAR(strong[0].bounds.bottom, scene.y_of(-6.0f), 0.01f);
        EXPECT_NEAR(weak[0].bounds.right - weak[0].bounds.left, 6.0f, 0.01f);  // 5 points long, drawn 6
        const kavri::Color playhead = dark ? canvas::rgb_alpha(217, 221, 224, 230) : canvas::rgb_alpha(27, 37, 53, 230);
        const auto line = testing::shapes_of(shapes, playhead);
        ASSERT_EQ(line.size(), 1u);
        // ImGui draws lines half a point in.
        EXPECT_NEAR((line[0].bounds.left + line[0].bounds.right) / 2.0f, scene.x_at(3.0) + 0.5f, 0.01f);
        // The playhead runs over the full height of the strip and not just that of the plot.
        EXPECT_NEAR(line[0].bounds.height(), scene.layout.strip.height(), 0.01f);
        const kavri::Color background = canvas::argb(dark ? 0xFF101117 : 0xFFF5F7FB);
        ASSERT_FALSE(testing::shapes_of(shapes, background).empty());
        // The first shape in the background colour is the strip itself, as wide as the host.
        EXPECT_EQ(testing::shapes_of(shapes, background)[0].bounds.width(), 891.0f);
    }
}

TEST(ExpressionLanes, ANonFinitePlayheadReadsAsZero) {
    EXPECT_EQ(with_playhead(ExpressionLanes{}, std::numeric_limits<double>::quiet_NaN()).playhead, 0.0);
    EXPECT_EQ(with_playhead(ExpressionLanes{}, std::numeric_limits<double>::infinity()).playhead, 0.0);
    // A time before the start is held at 0 as well.
    EXPECT_EQ(with_playhead(ExpressionLanes{}, -2.0).playhead, 0.0);
    EXPECT_EQ(with_playhead(ExpressionLanes{}, 2.5).playhead, 2.5);
}

TEST(ExpressionLanes, ALowStripScrollsItsTabs) {
    LanesScene scene;
    // The lowest strip the layout allows, too low to show all the tabs.
    scene.height = 84.0f;
    scene.frame();
    const kavri::Point fine = scene.tab("Fine");
    EXPECT_GT(fine.y, scene.layout.strip.bottom);  // below the strip at first
    // The pointer has to be over the tabs for the wheel to scroll them. The negative delta moves
    // the list up, which brings the lower tabs into view.
    SyntheticPointer wheel{scene.tab("Gain")};
    wheel.wheel_dy = -200.0f;
    scene.frame(wheel);
    // One more frame without a wheel delta, so that the tabs are laid out at their scrolled places
    // before Fine is looked up again.
    scene.frame(SyntheticPointer{scene.tab("Gain")});
    const kavri::Point scrolled = scene.tab("Fine");
    EXPECT_LT(scrolled.y, scene.layout.strip.bottom);
    std::vector<LaneAction> got;
    // The click shows that the tab can be hit where it is now drawn, not just that its rectangle
    // moved.
    for (const auto& p : click(scrolled)) {
        for (auto& a : scene.frame(p)) got.push_back(a);
    }
    expect_actions(got, {SelectLane{LaneKind::Fine}});
}

}  // namespace
}  // namespace kavri_pitch
