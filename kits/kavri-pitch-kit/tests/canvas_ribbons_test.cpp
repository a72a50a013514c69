/*
 * Drives the canvas's two scroll ribbons with pointer scripts and checks the row height, scroll
 * offset, time zoom and start time they leave in the viewport. Each scripted case resets the
 * viewport, lets a frame lay it out, runs one frame per pointer and takes one more frame before it
 * looks at the result. A drag in progress is kept in the kit's memory under the ribbon's id, and
 * must be gone after the release. The geometry test skips the driver and calls the ribbon
 * functions on a viewport made by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "components/canvas/scroll_ribbons/scroll_ribbons.hpp"
#include "kavri_pitch/note_canvas.hpp"
#include "support/editing_canvas.hpp"

namespace kavri_pitch {
namespace {

using testing::press;
using testing::release;
using testing::SyntheticPointer;

// The driver's canvas: the vertical ribbon 13 points wide at x = 1179 from
// y = 34, 645 long; the horizontal one at y = 679 with its track from x = 72
// to 1178.
constexpr float kVx = 1185.0f;
constexpr float kVTop = 34.0f;
constexpr float kVLength = 645.0f;
constexpr float kHy = 685.0f;
constexpr float kHLeft = 72.0f;
constexpr float kHLength = 1106.0f;

class CanvasRibbons : public testing::EditingCanvas {
protected:
    // Reads one ribbon's drag record, nullopt when there is none. Every name other than "vscroll"
    // means the horizontal ribbon.
    std::optional<canvas::RibbonDrag> record(const char* ribbon) {
        const CanvasIds ids = canvas_ids(kavri::KitId::of(kCanvasIdText));
        return driver.context().kit().memory().read<canvas::RibbonDrag>(std::string_view(ribbon) == "vscroll"
                                                                             ? ids.vscroll
                                                                             : ids.hscroll);
    }
};

// A drag along one axis: press, a frame past the drag threshold, the end point, release there.
std::vector<SyntheticPointer> axis_drag(kavri::Point from, kavri::Point to) {
    // Moves 10 points towards the end on an axis that changes and 0 on one that does not: from y =
    // 36 to 111, the second frame is at 46. A drag shorter than 10 points would overshoot its end
    // here.
    const kavri::Point start{from.x + (to.x - from.x > 0 ? 10.0f : to.x < from.x ? -10.0f : 0.0f),
                             from.y + (to.y - from.y > 0 ? 10.0f : to.y < from.y ? -10.0f : 0.0f)};
    return {press(from), press(start), press(to), release(to)};
}

std::vector<SyntheticPointer> click(kavri::Point p) { return {press(p), release(p)}; }

TEST_F(CanvasRibbons, PointerScripts) {
    // 73 rows of 22 in a 645-point view: a 259-point thumb over 386 points of travel for 961 of scroll.
    const float thumb = kVLength / (73.0f * 22.0f) * kVLength;
    struct Case {
        std::string name;
        std::function<void(CanvasViewport&)> before;
        std::vector<SyntheticPointer> script;
        std::function<void(const CanvasViewport&)> check;
    };
    // Drag distances count from the press, not from the second frame: y = 36 to 111 is 75 points
    // and doubles 22 to 44. The right end of the horizontal thumb goes by the pointer's place on
    // the track, so 553 of 1106 points leaves half the take in view. A horizontal track click
    // centres the window: x = 736 is 664 / 1106 * 10 = 6.0 s, less half of the 5 s window, so it
    // starts at 3.5 s.
    const std::vector<Case> cases = {
        {"vertical top end 75 down doubles the rows",
         [](CanvasViewport&) {},
         axis_drag({kVx, kVTop + 2.0f}, {kVx, kVTop + 77.0f}),
         [](const CanvasViewport& v) { EXPECT_NEAR(v.row_height, 44.0f, 1e-3f); }},
        {"vertical top end: capped at 44",
         [](CanvasViewport& v) { v.row_height = 30.0f; },
         axis_drag({kVx, kVTop + 2.0f}, {kVx, kVTop + 77.0f}),
         [](const CanvasViewport& v) { EXPECT_FLOAT_EQ(v.row_height, 44.0f); }},
        {"vertical bottom end 75 up doubles the rows",
         [](CanvasViewport& v) { v.row_height = 15.0f; },
         // 73 rows of 15: a 380-point thumb.
         axis_drag({kVx, kVTop + kVLength / (73.0f * 15.0f) * kVLength - 3.0f},
                   {kVx, kVTop + kVLength / (73.0f * 15.0f) * kVLength - 78.0f}),
         [](const CanvasViewport& v) { EXPECT_NEAR(v.row_height, 30.0f, 1e-3f); }},
        {"vertical body drag scrolls by the travel",
         [](CanvasViewport&) {},
         axis_drag({kVx, kVTop + 130.0f}, {kVx, kVTop + 230.0f}),
         [thumb](const CanvasViewport& v) {
             // The scroll area takes whole points.
             EXPECT_NEAR(v.offset, 100.0f / (kVLength - thumb) * (73.0f * 22.0f - kVLength), 1.0f);
         }},
        {"vertical track click centres on its fraction",
         [](CanvasViewport&) {},
         click({kVx, kVTop + 484.0f}),
         [](const CanvasViewport& v) {
             // The clicked content point is 484 / 645 * 1606 = 1205; less half the view, 322.5,
             // the offset is about 883.
             EXPECT_NEAR(v.offset, 484.0f / kVLength * 73.0f * 22.0f - kVLength / 2.0f, 1.0f);
         }},
        {"horizontal left end onto the right end",
         [](CanvasViewport&) {},
         axis_drag({kHLeft + 2.0f, kHy}, {kHLeft + kHLength, kHy}),
         [](const CanvasViewport& v) {
             EXPECT_DOUBLE_EQ(v.time_zoom, max_time_zoom(v, 10.0));
             // The window's right end holds at 10 s while its left end closes in to the shortest
             // span: 10 - 0.25 = 9.75.
             EXPECT_DOUBLE_EQ(v.scroll_start, 9.75);
             EXPECT_GE(visible_time_window(v, 10.0).span, 0.25);
         }},
        {"horizontal right end onto the left end",
         [](CanvasViewport&) {},
         axis_drag({kHLeft + kHLength - 2.0f, kHy}, {kHLeft, kHy}),
         [](const CanvasViewport& v) {
             EXPECT_DOUBLE_EQ(v.time_zoom, max_time_zoom(v, 10.0));
             // Dragging the other end holds the window's start instead, here at 0.
             EXPECT_DOUBLE_EQ(v.scroll_start, 0.0);
         }},
        {"horizontal right end halfway back zooms 2",
         [](CanvasViewport&) {},
         axis_drag({kHLeft + kHLength - 2.0f, kHy}, {kHLeft + kHLength / 2.0f, kHy}),
         [](const CanvasViewport& v) { EXPECT_NEAR(v.time_zoom, 2.0, 1e-6); }},
        {"horizontal body drag scrolls by the track",
         [](CanvasViewport& v) { v.time_zoom = 2.0; },
         axis_drag({300.0f, kHy}, {521.0f, kHy}),
         [](const CanvasViewport& v) { EXPECT_NEAR(v.scroll_start, 221.0 / kHLength * 10.0, 1e-6); }},
        {"horizontal track click centres when zoomed",
         [](CanvasViewport& v) { v.time_zoom = 2.0; },
         click({736.0f, kHy}),
         [](const CanvasViewport& v) { EXPECT_NEAR(v.scroll_start, (736.0 - kHLeft) / kHLength * 10.0 - 2.5, 1e-4); }},
        {"horizontal track click does nothing at zoom 1.02",
         [](CanvasViewport& v) { v.time_zoom = 1.02; },
         click({1170.0f, kHy}),
         [](const CanvasViewport& v) { EXPECT_DOUBLE_EQ(v.scroll_start, 0.0); }},
        {"a click left of the horizontal track does nothing",
         [](CanvasViewport& v) {
             // Zoomed in and away from 0, so that a scroll in either direction would show.
             v.time_zoom = 2.0;
             v.scroll_start = 3.0;
         },
         click({kHLeft - 30.0f, kHy}),
         [](const CanvasViewport& v) { EXPECT_DOUBLE_EQ(v.scroll_start, 3.0); }},
        {"horizontal double click shows the whole take",
         [](CanvasViewport& v) {
             v.time_zoom = 3.0;
             v.scroll_start = 2.0;
         },
         {SyntheticPointer{.position = kavri::Point{400.0f, kHy}, .double_click = true}, release({400.0f, kHy})},
         [](const CanvasViewport& v) {
             EXPECT_DOUBLE_EQ(v.time_zoom, 1.0);
             EXPECT_DOUBLE_EQ(v.scroll_start, 0.0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pause();
        CanvasViewport& v = driver.viewport();
        v.row_height = 22.0f;
        v.time_zoom = 1.0;
        v.scroll_start = 0.0;
        // Asks the scroll area to go back to the top; the empty frame below lets it do so before
        // the case's own changes.
        v.pending_offset = 0.0f;
        step({});
        c.before(v);
        // Lays the ribbons out with the case's zoom and row height, so the press meets the thumb
        // where the script expects it.
        step({});
        run(c.script);
        step({});  // the pending scroll reaches the area
        c.check(driver.viewport());
        EXPECT_EQ(record("vscroll"), std::nullopt);
        EXPECT_EQ(record("hscroll"), std::nullopt);
    }
}

TEST_F(CanvasRibbons, DragRecordLastsWhileDragging) {
    step({});
    // No release in this script, so the button is still down when the record is read.
    run({press({kVx, kVTop + 130.0f}), press({kVx, kVTop + 140.0f})});
    const std::optional<canvas::RibbonDrag> held = record("vscroll");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->mode, canvas::RibbonMode::Body);
    // The record keeps the y of the press, not that of the frame 10 points further on.
    EXPECT_FLOAT_EQ(held->press, kVTop + 130.0f);
    EXPECT_EQ(last.cursor, kavri::CursorRole::Grabbing);
    run({release({kVx, kVTop + 140.0f})});
    EXPECT_EQ(record("vscroll"), std::nullopt);
}

TEST_F(CanvasRibbons, VerticalDoubleClickPlacesTheRowsAgain) {
    step({});
    driver.viewport().row_height = 30.0f;
    const testing::CanvasFrame reset = step(SyntheticPointer{.position = kavri::Point{kVx, 600.0f}, .double_click = true});
    EXPECT_FLOAT_EQ(reset.viewport.row_height, 22.0f);
    // The double click itself only drops the flag and any pending scroll; the next frame does the
    // placing.
    EXPECT_FALSE(reset.viewport.initial_scrolled);
    EXPECT_FALSE(reset.viewport.pending_offset.has_value());
    EXPECT_TRUE(step(release({kVx, 600.0f})).viewport.initial_scrolled);  // the frame placed them
}

TEST_F(CanvasRibbons, GeometryWhenTheContentFits) {
    CanvasViewport v = new_canvas_viewport();
    v.view_height = 2000.0f;
    // With nothing to scroll, a leftover offset must count as 0, or the thumb would not start at
    // the top.
    v.offset = 50.0f;
    const canvas::VerticalRibbon fits = canvas::vertical_ribbon({0.0f, 0.0f, 13.0f, 500.0f}, v);
    EXPECT_FLOAT_EQ(fits.max_scroll, 0.0f);
    EXPECT_FLOAT_EQ(fits.geometry.thumb_start, 0.0f);
    EXPECT_FLOAT_EQ(fits.geometry.thumb_end, 500.0f);

    // A 0.5 s clip zoomed 24: 0.25 s visible, the thumb at least 22 points.
    v.time_zoom = 24.0;
    // Far past the end, so the start is held at the last place where the window fits: 0.5 - 0.25 =
    // 0.25 s.
    v.scroll_start = 100.0;
    // The 0.2 s passed in counts as 0.5 s. Zoom 24 would then show 0.5 / 24 = 0.02 s, which is
    // raised to 0.25 s.
    const canvas::HorizontalRibbon h = canvas::horizontal_ribbon({0.0f, 0.0f, 200.0f, 13.0f}, v, 0.2);
    EXPECT_DOUBLE_EQ(h.duration, 0.5);
    EXPECT_DOUBLE_EQ(h.visible, 0.25);
    EXPECT_DOUBLE_EQ(h.start, 0.25);
    EXPECT_FLOAT_EQ(h.geometry.thumb_end, 186.0f);
    // The track runs from 64 to 186, 122 points. A start halfway through the clip lies 61 points
    // along it, and the thumb is 61 long, above its minimum.
    EXPECT_FLOAT_EQ(h.geometry.thumb_start, 64.0f + 61.0f);
}

}  // namespace
}  // namespace kavri_pitch
