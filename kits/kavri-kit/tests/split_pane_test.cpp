/*
 * Exercises the split pane at two levels: the pure functions for spec setters, size range and
 * layout are called directly, and whole frames run in a headless ImGui context with pointer events
 * fed in. The frame tests share one fixture, whose frame() shows the pane pair from the current
 * spec, size and area, lets a drag write back into size, and records the rect handed to each
 * pane's callback. Gestures depend on order: a frame without events finds the handle, then press,
 * move and release follow, and state carries over from one frame to the next.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kavri/split_pane.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"

namespace {

using kavri::ButtonEvent;
using kavri::InputEvent;
using kavri::KitResponse;
using kavri::Modifiers;
using kavri::PointerButton;
using kavri::PointerMoved;
using kavri::SplitPlacement;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Too small a value is raised to the floor, so 20 becomes 48 and 10 becomes 40, while NaN leaves
// the spec's current value in place, here 240 and 160. In the minimums call the two arguments are
// judged apart: the NaN second does not stop the first from being set.
TEST(SplitPaneSpec, SettersClampAndIgnoreNonFinite) {
    const kavri::SplitPaneSpec spec = kavri::split_pane_spec("main", SplitPlacement::FirstLeft);
    EXPECT_FLOAT_EQ(kavri::split_pane_default_size(spec, 20).default_size, 48);
    EXPECT_FLOAT_EQ(kavri::split_pane_default_size(spec, kNaN).default_size, 240);
    const kavri::SplitPaneSpec mins = kavri::split_pane_min_sizes(spec, 10, kNaN);
    EXPECT_FLOAT_EQ(mins.min_first, 40);
    EXPECT_FLOAT_EQ(mins.min_second, 160);
}

TEST(SplitPaneSizes, RangeAndProportionalShrink) {
    const kavri::SplitPaneSpec spec = kavri::split_pane_spec("main", SplitPlacement::FirstLeft);
    // The handle's 8 points come off first. Of the 392 left, the first pane needs at least 140 and
    // must leave 160 for the second, so it may reach 232.
    const kavri::SplitRange room = kavri::split_pane_clamp_sizes(spec, 400 - 8);
    EXPECT_FLOAT_EQ(room.low, 140);
    EXPECT_FLOAT_EQ(room.high, 232);
    // 200 is less than the 140 + 160 = 300 both minimums need, so each pane gets its share: about
    // 93.3 for the first and 106.7 for the second. Low and high then coincide.
    const kavri::SplitRange tight = kavri::split_pane_clamp_sizes(spec, 200);
    EXPECT_FLOAT_EQ(tight.low, 200.0f * 140 / 300);
    EXPECT_FLOAT_EQ(tight.high, tight.low);
}

// The first pane's 30 points lie below the spec's minimum of 140 and are still used as given: the
// layout does no clamping, so sizes must be clamped before they get here. In the vertical
// placements 50 - 30 - 8 leaves 12 for the second pane.
TEST(SplitPaneSizes, LayoutOfEachPlacement) {
    const kavri::Rect r{0, 0, 100, 50};
    struct Case {
        SplitPlacement placement;
        kavri::Rect first;
        kavri::Rect handle;
        kavri::Rect second;
    };
    const Case cases[] = {
        {SplitPlacement::FirstLeft, {0, 0, 30, 50}, {30, 0, 38, 50}, {38, 0, 100, 50}},
        {SplitPlacement::FirstRight, {70, 0, 100, 50}, {62, 0, 70, 50}, {0, 0, 62, 50}},
        {SplitPlacement::FirstTop, {0, 0, 100, 30}, {0, 30, 100, 38}, {0, 38, 100, 50}},
        {SplitPlacement::FirstBottom, {0, 20, 100, 50}, {0, 12, 100, 20}, {0, 0, 100, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.placement));
        const kavri::SplitRects got = kavri::split_pane_layout_rects(kavri::split_pane_spec("p", c.placement), r, 8, 30);
        EXPECT_EQ(got.first, c.first);
        EXPECT_EQ(got.handle, c.handle);
        EXPECT_EQ(got.second, c.second);
    }
}

// Tests change area, spec and size between frames, then read size, first and second to see what
// the last frame did.
class SplitFrames : public testing::Test {
protected:
    // One frame of the pane pair in a host region of `area` points.
    KitResponse frame(const std::vector<InputEvent>& events = {}) {
        KitResponse r;
        headless.frame(events, [&] {
            kavri::install_kit_theme(kavri::dark_palette_base(), headless.kit());
            // The host starts at the origin without padding, so expected rects follow from `area`
            // alone.
            ImGui::SetCursorScreenPos({0, 0});
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
            ImGui::BeginChild("host", {area.x, area.y}, false, ImGuiWindowFlags_NoScrollbar);
            // A pane without room does not get its callback, and its recorded rect then keeps the
            // value of an earlier frame.
            r = kavri::show_split_pane(spec, size, [&](const kavri::Rect& pane) { first = pane; },
                                       [&](const kavri::Rect& pane) { second = pane; });
            ImGui::EndChild();
            ImGui::PopStyleVar();
        });
        return r;
    }
    // The response's rect is the handle's, at x 240 to 248 by default, which gives 244. This runs
    // a real frame, so first and second are refreshed too.
    kavri::Point handle_centre() {
        const KitResponse h = frame();
        return {(h.rect.left + h.rect.right) / 2, (h.rect.top + h.rect.bottom) / 2};
    }
    // The extent along the split axis, which is the one that size governs.
    float first_extent() const {
        return spec.placement == SplitPlacement::FirstLeft || spec.placement == SplitPlacement::FirstRight
                   ? first.width()
                   : first.height();
    }
    ButtonEvent press(kavri::Point p, std::uint8_t clicks = 1) {
        return {PointerButton::Primary, true, p.x, p.y, Modifiers::None, clicks};
    }
    ButtonEvent release(kavri::Point p) { return {PointerButton::Primary, false, p.x, p.y}; }

    kavri::testing::HeadlessContext headless;
    ImVec2 area{700, 500};
    kavri::SplitPaneSpec spec = kavri::split_pane_spec("main", SplitPlacement::FirstLeft);
    float size = 240;
    kavri::Rect first;
    kavri::Rect second;
};

TEST_F(SplitFrames, ThirtyPointDragInEachPlacement) {
    struct Case {
        SplitPlacement placement;
        float dx;
        float dy;
        float expected;
    };
    // Toward the first pane shrinks it.
    const Case cases[] = {
        {SplitPlacement::FirstLeft, 30, 0, 270},
        {SplitPlacement::FirstRight, 30, 0, 210},
        {SplitPlacement::FirstTop, 0, 30, 270},
        {SplitPlacement::FirstBottom, 0, 30, 210},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.placement));
        spec = kavri::split_pane_spec("main", c.placement);
        size = 240;
        const kavri::Point p = handle_centre();
        // The press needs the pointer on the handle, whose place differs per placement, hence the
        // fresh handle_centre() above.
        frame({PointerMoved{p.x, p.y}, press(p)});
        const kavri::Point to{p.x + c.dx, p.y + c.dy};
        frame({PointerMoved{to.x, to.y}});  // well off the 8-point handle: the drag goes on
        EXPECT_FLOAT_EQ(size, c.expected);
        // The pane already has the new extent in the frame of the move, so the drag is applied
        // before the panes are laid out.
        EXPECT_FLOAT_EQ(first_extent(), c.expected);
        // All cases share the id "main" and one context; the release ends this drag before the
        // next case starts.
        frame({release(to)});
        EXPECT_FLOAT_EQ(size, c.expected);
    }
}

TEST_F(SplitFrames, DragStopsAtBothMinimums) {
    const kavri::Point p = handle_centre();
    frame({PointerMoved{p.x, p.y}, press(p)});
    // This asks for 240 - 500 = -260; what is written to size is already clamped.
    frame({PointerMoved{p.x - 500, p.y}});
    EXPECT_FLOAT_EQ(size, 140);
    frame({PointerMoved{p.x + 900, p.y}});
    EXPECT_FLOAT_EQ(size, 700 - 8 - 160);
    frame({release({p.x + 900, p.y})});
}

TEST_F(SplitFrames, TooSmallAreaShrinksBothPanesInProportion) {
    area = {208, 100};
    size = 300;
    const kavri::Point p = handle_centre();
    // No extra frame is needed: handle_centre() has just laid out the panes.
    EXPECT_FLOAT_EQ(first.width(), 200.0f * 140 / 300);
    frame({PointerMoved{p.x, p.y}, press(p)});
    frame({PointerMoved{p.x + 30, p.y}});
    EXPECT_FLOAT_EQ(size, 300);  // the range is a single point: nothing to write
    EXPECT_FLOAT_EQ(first.width(), 200.0f * 140 / 300);
    frame({release({p.x + 30, p.y})});

    // Narrower than the handle: it takes the whole width, the panes get none
    // and their contents do not run.
    area = {6, 100};
    // Cleared so that rects left from the frames above cannot hide whether the callbacks ran.
    first = second = {};
    EXPECT_FLOAT_EQ(frame().rect.width(), 6);
    EXPECT_EQ(first, kavri::Rect{});
    EXPECT_EQ(second, kavri::Rect{});
}

TEST_F(SplitFrames, DoubleClickWritesTheDefaultAndShowsItClamped) {
    area = {400, 300};
    // 500 is beyond the 400 - 8 - 160 = 232 that fits, which tells the stored size from the shown
    // one.
    spec = kavri::split_pane_default_size(spec, 500);
    size = 180;
    const kavri::Point p = handle_centre();
    frame({PointerMoved{p.x, p.y}, press(p), release(p)});
    // The click count of 2 makes this press a double click; the pointer has not moved since the
    // last frame.
    frame({press(p, 2), release(p)});
    EXPECT_FLOAT_EQ(size, 500);
    EXPECT_FLOAT_EQ(first.width(), 232);
}

TEST_F(SplitFrames, NonFiniteSizeCountsAsTheDefault) {
    size = kNaN;
    frame();
    EXPECT_FLOAT_EQ(first.width(), 240);
    // The fallback affects the layout only; the caller's value is not overwritten.
    EXPECT_TRUE(std::isnan(size));
}

TEST_F(SplitFrames, DragRecordLivesFromPressToRelease) {
    const kavri::Point p = handle_centre();
    const KitResponse h = frame({PointerMoved{p.x, p.y}, press(p)});
    // The drag record is kept under an id derived from the response's id, so the lookup must build
    // the same one.
    const kavri::KitId resize = h.id.with("resize");
    const auto drag = kavri::read_split_drag(headless.kit(), resize);
    ASSERT_TRUE(drag.has_value());
    EXPECT_FLOAT_EQ(drag->start_coordinate, p.x);
    EXPECT_FLOAT_EQ(drag->start_size, 240);
    EXPECT_EQ(headless.kit().cursor_role(), kavri::CursorRole::HorizontalResize);
    frame({release(p)});
    EXPECT_FALSE(kavri::read_split_drag(headless.kit(), resize).has_value());

    // Losing the window's focus drops a drag in progress.
    frame({press(p)});
    ASSERT_TRUE(kavri::read_split_drag(headless.kit(), resize).has_value());
    // Focus loss and a 40-point move arrive in one frame. A size still at 240, not 280, shows that
    // the drag ended before the move could count.
    frame({kavri::FocusEvent{false}, PointerMoved{p.x + 40, p.y}});
    EXPECT_FALSE(kavri::read_split_drag(headless.kit(), resize).has_value());
    EXPECT_FLOAT_EQ(size, 240);
}

}  // namespace
