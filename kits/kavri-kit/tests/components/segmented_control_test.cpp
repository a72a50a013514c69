/*
 * Drives a segmented control through a headless ImGui context and checks selection by pointer and
 * keyboard, focus, segment widths and the colour of the moving pill. The scene keeps the control's
 * settings, segments and selected index between passes, and passes the index to the control to be
 * updated. Tests find segments through the radio button nodes that the control publishes, so a
 * pass must be drawn before a segment can be clicked or focused. The last test calls the width sum
 * directly, without a scene.
 */
#include "kavri/components/segmented_control.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "kavri/color_mix.hpp"
#include "kavri/theme.hpp"
#include "menu/menu_fixture.hpp"

namespace {

using namespace menu_test;
using kavri::Point;
using kavri::Rect;

// Five segments, the fourth disabled, at (20, 20).
struct SegmentScene {
    kavri::testing::HeadlessContext headless{800.0f, 200.0f};
    std::vector<kavri::Segment> segments{{"One"}, {"Two"}, {"Three"}, {"Four", kavri::kNoIcon, false}, {"Five"}};
    kavri::SegmentedControl control{std::nullopt, "segs", false, kavri::ButtonSize::Auto};
    std::size_t selected = 0;
    bool reduced_motion = false;
    int changes = 0;
    kavri::SegmentedResponse last;

    kavri::KitContext& kit() { return headless.kit(); }
    void frame(const std::vector<InputEvent>& events = {}) {
        headless.frame(events, [&] {
            kavri::ThemeRequest request{true, reduced_motion, kavri::Appearance::Dark, {}};
            kavri::install_kit_theme(kavri::theme_for_appearance(request, kit()), kit());
            ImGui::SetCursorScreenPos({20.0f, 20.0f});
            last = kavri::show_segmented_control(control, selected, segments);
            changes += last.changed ? 1 : 0;
        });
    }
    // Finds the i-th radio button in node order. The role is tested first, so `n` advances on
    // radio buttons alone and nodes of other roles do not shift the index. Callers take the id or
    // rectangle out at once, before drawing another pass.
    const kavri::AccessNode& node(std::size_t i) {
        std::size_t n = 0;
        for (const auto& a : kit().access_nodes()) {
            if (a.role == kavri::AccessRole::RadioButton && n++ == i) {
                return a;
            }
        }
        // ADD_FAILURE does not stop the test, so a reference to a default node is still needed;
        // being static, it outlives the call.
        static const kavri::AccessNode none;
        ADD_FAILURE() << "no segment " << i;
        return none;
    }
    void click(std::size_t i) {
        const Point p = centre(node(i).rect);
        frame({move_to(p)});
        frame({press_at(p)});
        frame({release_at(p)});
    }
};

TEST(SegmentedControl, AClickSelectsAndADisabledSegmentIsNot) {
    SegmentScene scene;
    scene.frame();
    scene.click(2);
    EXPECT_EQ(scene.selected, 2u);
    EXPECT_EQ(scene.changes, 1);
    scene.click(2);  // already selected: no change
    EXPECT_EQ(scene.changes, 1);
    scene.click(3);  // disabled
    EXPECT_EQ(scene.selected, 2u);
    EXPECT_FALSE(scene.kit().focus().focused().has_value());  // focus_on_click is off
}

// As a window that keeps drawing while the button is down delivers it: the
// move and the press in one pass, passes without input, then the release.
TEST(SegmentedControl, APressHeldOverSeveralPassesSelectsOnRelease) {
    // With 0 the release comes in the pass right after the press; with 5 there are five empty
    // passes between them. The press must be remembered across them and select once.
    for (const int held : {0, 1, 2, 5}) {
        SCOPED_TRACE(held);
        SegmentScene scene;
        scene.frame();
        const Point p = centre(scene.node(2).rect);
        scene.frame({move_to(p), press_at(p)});
        for (int i = 0; i < held; ++i) scene.frame();
        scene.frame({move_to(p), release_at(p)});
        EXPECT_EQ(scene.selected, 2u);
        EXPECT_EQ(scene.changes, 1);
    }
}

TEST(SegmentedControl, KeysStepOverEnabledSegmentsWhenFocused) {
    struct Case {
        const char* name;
        std::size_t from;
        Key key;
        std::size_t to;
    };
    // Index 3 is disabled, so Right from 2 lands on 4 and Left from 4 lands on 2. Right from 4
    // wraps to 0.
    const Case cases[] = {
        {"right", 0, Key::Right, 1},
        {"right skips the disabled one", 2, Key::Right, 4},
        {"right wraps", 4, Key::Right, 0},
        {"left wraps", 0, Key::Left, 4},
        {"left skips the disabled one", 4, Key::Left, 2},
        {"home", 2, Key::Home, 0},
        {"end", 1, Key::End, 4},
        {"other keys do nothing", 1, Key::Up, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegmentScene scene;
        scene.selected = c.from;
        scene.frame();
        // The id comes from the pass just drawn. Keys act on a focused segment, so without this
        // request the selection would stay put, as the unfocused scene below shows.
        scene.kit().focus().request(scene.node(c.from).id);
        scene.frame({key_press(c.key)});
        EXPECT_EQ(scene.selected, c.to);
        EXPECT_EQ(scene.changes, c.from == c.to ? 0 : 1);
        if (c.from != c.to) {
            // The focus moves along with the selection, so a following arrow key continues from
            // the new segment.
            EXPECT_TRUE(scene.kit().focus().has(scene.node(c.to).id));
        }
    }
    SegmentScene unfocused;
    unfocused.frame();
    unfocused.frame({key_press(Key::Right)});
    EXPECT_EQ(unfocused.selected, 0u);
}

TEST(SegmentedControl, EnterSelectsTheFocusedSegmentAndKeepsTheFocus) {
    SegmentScene scene;
    scene.frame();
    scene.kit().focus().request(scene.node(1).id);
    scene.frame({key_press(Key::Enter)});
    EXPECT_EQ(scene.selected, 1u);
    EXPECT_TRUE(scene.kit().focus().has(scene.node(1).id));
}

TEST(SegmentedControl, ForcedWidthSharesTheInnerWidthByNaturalWidth) {
    SegmentScene scene;
    scene.segments = {{"Aa"}, {"Bbbbbb"}, {"Aa"}};
    scene.control = kavri::segmented_control_with_width(scene.control, 404.0f);
    scene.frame();
    EXPECT_FLOAT_EQ(scene.last.response.rect.width(), 404.0f);
    const float w0 = scene.node(0).rect.width();
    const float w1 = scene.node(1).rect.width();
    const float w2 = scene.node(2).rect.width();
    // The track keeps 4 of the 404 points for itself, the same 4 that remain when there are no
    // segments, and the segments share the other 400. Equal labels get equal shares and the longer
    // label a larger one.
    EXPECT_NEAR(w0 + w1 + w2, 400.0f, 0.01f);
    EXPECT_FLOAT_EQ(w0, w2);
    EXPECT_GT(w1, w0);
}

TEST(SegmentedControl, AnEmptyListDrawsAFourWideTrackAndChangesNothing) {
    SegmentScene scene;
    scene.segments.clear();
    // The index is out of range for the empty list and must come back untouched, even with an
    // arrow key in the same pass.
    scene.selected = 3;
    scene.frame({key_press(Key::Right)});
    EXPECT_FLOAT_EQ(scene.last.response.rect.width(), 4.0f);
    EXPECT_EQ(scene.selected, 3u);
    EXPECT_FALSE(scene.last.changed);
}

TEST(SegmentedControl, ThePillEasesAndSnapsUnderReducedMotion) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        SegmentScene scene;
        scene.reduced_motion = reduced;
        scene.frame();
        const kavri::ThemePalette palette = kavri::resolve_context_theme(scene.kit());
        // Repeats the control's own mix, so a change to the pill's colour there has to be made
        // here too. Comparing for the exact colour tells a full pill from one still fading in.
        const kavri::Color pill = kavri::mix_color(palette.raised, palette.control, 0.65f);
        // Whether the pill is drawn at full opacity inside segment `i`.
        const auto full_pill_in = [&](std::size_t i) {
            const auto inside = scene.headless.drawn().vertices_in(scene.node(i).rect);
            return std::any_of(inside.begin(), inside.end(), [&](const auto& v) { return v.color == pill; });
        };
        EXPECT_TRUE(full_pill_in(0));
        scene.click(1);
        // The click ends with the release pass, so an eased pill is still on its way here, while
        // reduced motion must show it complete at once.
        EXPECT_EQ(full_pill_in(1), reduced);
        // Thirty passes give the easing time to finish.
        for (int i = 0; i < 30; ++i) {
            scene.frame();
        }
        EXPECT_TRUE(full_pill_in(1));
    }
}

TEST(SegmentWidths, SumAndDivider) {
    const std::array<float, 3> widths{60.0f, 80.0f, 60.0f};
    // 60 + 80 + 60 is 200: nothing is added for dividers.
    EXPECT_EQ(kavri::sum_segment_widths(widths), 200.0f);
    const float empty = kavri::sum_segment_widths({});
    EXPECT_EQ(empty, 0.0f);
    // The empty sum is negative zero. It compares equal to 0.0f, so the check above cannot tell
    // the two apart and the sign bit has to be read. A sum that starts from positive zero would
    // fail here.
    EXPECT_TRUE(std::signbit(empty));
}

}  // namespace
