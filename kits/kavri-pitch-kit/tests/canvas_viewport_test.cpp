/*
 * Checks the canvas view state: which stretch of time is visible, how zooming and scrolling change
 * it, and how wheel and pinch input reach it. The first tests call the viewport functions directly
 * on a plain CanvasViewport. Time scroll takes effect at once, while a vertical change is left in
 * pending_offset or pending_centre for a later frame to apply. The tests with a CanvasDriver
 * therefore run a frame before they look at the final offset. The wheel tests start from one
 * fixture, with a 5 s window of a 20 s take.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kavri_pitch/canvas_viewport.hpp"
#include "kavri_pitch/note_canvas.hpp"
#include "support/canvas_driver.hpp"
#include "support/canvas_fixtures.hpp"

namespace kavri_pitch {
namespace {

using testing::CanvasDriver;
using testing::notes_at;
using testing::SyntheticPointer;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The time drawn at fraction a of the view's width, 0 at the left edge and 1 at the right. It goes
// through visible_time_window, so it sees the clamped start and span, not the raw scroll_start.
double time_at_fraction(const CanvasViewport& v, double duration, double a) {
    const TimeWindow w = visible_time_window(v, duration);
    return w.start + w.span * a;
}

TEST(CanvasViewport, Defaults) {
    const CanvasViewport v = new_canvas_viewport();
    EXPECT_DOUBLE_EQ(v.time_zoom, 1.0);
    EXPECT_FLOAT_EQ(v.row_height, 22.0f);
    EXPECT_FLOAT_EQ(v.view_height, 360.0f);
    EXPECT_EQ(v.tool, CanvasTool::Select);
    EXPECT_EQ(v.quick_lane, LaneKind::Formant);
    EXPECT_TRUE(v.show_spectrum && v.show_curves && v.show_guide_notes);
    EXPECT_FALSE(v.snap || v.ripple || v.show_harmony_ghosts || v.initial_scrolled);
    EXPECT_FALSE(is_interacting(v));
}

TEST(CanvasViewport, VisibleWindowAndScrollFraction) {
    struct Case {
        double zoom, scroll, duration;
        TimeWindow window;
        float fraction;
    };
    // The span is the duration, counted as at least 0.5 s, over the zoom, and no shorter than 0.25
    // s. The start is held between 0 and duration less span, and a NaN scroll reads as 0. For zoom
    // 4 over 20 s the span is 5 and the last start 15, so a scroll of 7.5 is fraction 0.5. When
    // the whole clip fits there is nothing to scroll and the fraction is 0.
    const Case cases[] = {
        {1.0, 3.0, 20.0, {0.0, 20.0}, 0.0f},   {4.0, 7.5, 20.0, {7.5, 5.0}, 0.5f},
        {4.0, 99.0, 20.0, {15.0, 5.0}, 1.0f},  {4.0, kNaN, 20.0, {0.0, 5.0}, 0.0f},
        {50.0, 0.0, 2.0, {0.0, 0.25}, 0.0f},   {1.0, 0.0, 0.2, {0.0, 0.5}, 0.0f},
        {24.0, 1.0, 0.2, {0.25, 0.25}, 1.0f},
    };
    for (const Case& c : cases) {
        CanvasViewport v;
        v.time_zoom = c.zoom;
        v.scroll_start = c.scroll;
        const TimeWindow w = visible_time_window(v, c.duration);
        EXPECT_DOUBLE_EQ(w.start, c.window.start) << c.zoom << " " << c.scroll;
        EXPECT_DOUBLE_EQ(w.span, c.window.span) << c.zoom << " " << c.scroll;
        EXPECT_FLOAT_EQ(scroll_fraction(v, c.duration).fraction, c.fraction) << c.zoom << " " << c.scroll;
    }
    CanvasViewport v;
    v.time_zoom = 4.0;
    // The fraction covers the 15 s that can be scrolled, not the 20 s duration: 0.2 of 15 is 3.
    // The 0.2 is a float, so the result is compared with a tolerance. A fraction above 1 lands on
    // the last start.
    update_canvas_scroll_offset(v, 20.0, 0.2f);
    EXPECT_NEAR(v.scroll_start, 3.0, 1e-6);
    update_canvas_scroll_offset(v, 20.0, 9.0f);
    EXPECT_DOUBLE_EQ(v.scroll_start, 15.0);
}

TEST(CanvasViewport, ZoomTimeAxisKeepsTheAnchoredTime) {
    struct Case {
        double zoom, scroll, factor, anchor;
        double zoom_after;
    };
    // The rows are chosen so that the new start needs no clamping, which would move the anchored
    // time. In the first, the time at 0.5 is 10 s; at zoom 2 the span is 10 s, so the start
    // becomes 5.
    const Case cases[] = {
        {1.0, 0.0, 2.0, 0.5, 2.0},  {2.0, 5.0, 1.5, 0.25, 3.0}, {8.0, 10.0, 0.5, 0.9, 4.0},
        {4.0, 5.0, 1.3, 0.0, 5.2},  {4.0, 5.0, 1.3, 1.0, 5.2},
    };
    for (const Case& c : cases) {
        CanvasViewport v;
        v.time_zoom = c.zoom;
        v.scroll_start = c.scroll;
        const double before = time_at_fraction(v, 20.0, c.anchor);
        zoom_time_axis(v, 20.0, c.factor, c.anchor);
        EXPECT_NEAR(v.time_zoom, c.zoom_after, 1e-9);
        EXPECT_NEAR(time_at_fraction(v, 20.0, c.anchor), before, 1e-9) << c.zoom << " x " << c.factor;
    }
}

// The closest zoom shows 4000 points a second of the last frame's note area
// (1000 points unless given), whatever the clip's length; the visible span
// stays at least 0.25 s.
TEST(CanvasViewport, ZoomTimeAxisClamps) {
    struct Case {
        double duration, zoom, factor;
        double zoom_after, span_after;
        float view_width = 1000.0f;
    };
    // The zoom limit is 4000 times the duration over the width: 20 s over 1000 points gives 80,
    // over 2000 points 40. A clip of 0.2 s counts as 0.5 s, so its limit is 2. The lower limit is
    // zoom 1, where the whole clip shows.
    const Case cases[] = {
        {20.0, 20.0, 5.0, 80.0, 0.25},
        {20.0, 20.0, 5.0, 40.0, 0.5, 2000.0f},
        {20.0, 1.5, 0.1, 1.0, 20.0},
        {2.0, 4.0, 10.0, 8.0, 0.25},
        {0.2, 1.0, 10.0, 2.0, 0.25},
        {0.2, 1.0, 1.0, 1.0, 0.5},
        {3600.0, 1.0, 1e6, 14400.0, 0.25},
        {3600.0, 1.0, 1e6, 3600.0, 1.0, 4000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.duration << " s over " << c.view_width << " points");
        CanvasViewport v;
        v.view_width = c.view_width;
        v.time_zoom = c.zoom;
        zoom_time_axis(v, c.duration, c.factor, 0.7);
        EXPECT_DOUBLE_EQ(v.time_zoom, c.zoom_after);
        const TimeWindow w = visible_time_window(v, c.duration);
        EXPECT_DOUBLE_EQ(w.span, c.span_after);
        EXPECT_GE(w.start, 0.0);
        EXPECT_LE(w.start + w.span, std::max(c.duration, 0.5) + 1e-9);
    }
    CanvasViewport v;
    // A NaN anchor must not get into scroll_start, where it would spoil later windows.
    zoom_time_axis(v, 20.0, 2.0, kNaN);
    EXPECT_DOUBLE_EQ(v.scroll_start, 0.0);
}

TEST(CanvasViewport, ZoomPitchRows) {
    struct Case {
        float rows;
        std::optional<float> pending;
        float factor, anchor;
        float rows_after;
        std::optional<float> pending_after;
    };
    // Rows stay between 12 and 44 points, and a zoom that leaves their height as it was queues no
    // offset. The third row keeps the pitch under y 100: (200 + 100) / 22 * 33 - 100 is 350. A
    // pending offset takes the place of the current one, and an anchor above the view counts as 0,
    // so 50 / 22 * 33 is 75.
    const Case cases[] = {
        {22.0f, std::nullopt, 1.00001f, 100.0f, 22.0f, std::nullopt},
        {44.0f, std::nullopt, 2.0f, 100.0f, 44.0f, std::nullopt},
        {22.0f, std::nullopt, 1.5f, 100.0f, 33.0f, (200.0f + 100.0f) / 22.0f * 33.0f - 100.0f},
        {22.0f, 50.0f, 1.5f, -30.0f, 33.0f, 75.0f},
        {20.0f, std::nullopt, 0.1f, 0.0f, 12.0f, 120.0f},
    };
    for (const Case& c : cases) {
        CanvasViewport v;
        v.row_height = c.rows;
        v.offset = 200.0f;
        v.pending_offset = c.pending;
        EXPECT_NEAR(zoom_pitch_rows(v, c.factor, c.anchor), c.rows_after, 0.001f);
        EXPECT_NEAR(v.row_height, c.rows_after, 0.001f);
        EXPECT_EQ(v.pending_offset.has_value(), c.pending_after.has_value());
        if (c.pending_after) {
            EXPECT_FLOAT_EQ(*v.pending_offset, *c.pending_after);
        }
    }
    CanvasViewport v;
    v.view_height = 100.0f;
    zoom_pitch_rows_centered(v, 1.5f);
    // The anchor here is 80 points, not half of the 100-point view. From offset 0 the result is
    // 120 - 80, or 40.
    EXPECT_FLOAT_EQ(*v.pending_offset, 80.0f / 22.0f * 33.0f - 80.0f);
}

TEST(CanvasViewport, RowZoomKeepsTheAnchoredPitchAfterTheNextFrame) {
    CanvasDriver driver;
    const auto notes = notes_at({55.0f, 67.0f});
    const CanvasInput input = new_canvas_input("melvane-canvas", notes, 10.0);
    driver.frame(input);
    CanvasViewport& v = driver.viewport();
    const float anchor = 150.0f;
    // Row 96 is the top one and its upper edge is pitch 96.5; each row_height further down is a
    // semitone less. The lambda reads the live viewport, so the same call serves before and after
    // the zoom.
    const auto pitch_under = [&] { return 96.5f - (v.offset + anchor) / v.row_height; };
    const float before = pitch_under();
    zoom_pitch_rows(v, 1.3f, anchor);
    // Copied before the frame, because the frame applies the pending offset and clears it.
    const float expected = *v.pending_offset;
    const testing::CanvasFrame frame = driver.frame(input);
    EXPECT_NEAR(frame.viewport.offset, expected, 1.0f);
    EXPECT_FALSE(frame.viewport.pending_offset.has_value());
    EXPECT_NEAR(pitch_under(), before, 1.0f / v.row_height);
}

TEST(CanvasViewport, FitViewToNotes) {
    NoteBlob note;
    note.id = 7;
    note.start = 10.0;
    note.end = 10.1;
    note.pitch = 64.0f;
    NoteBlob other = note;
    other.id = 8;
    other.start = 1.0;
    other.end = 2.0;
    other.pitch = 40.0f;
    const NoteBlob notes[] = {note, other};
    const NoteSelection selection{7};
    CanvasViewport v;
    v.pending_offset = 30.0f;
    ASSERT_TRUE(fit_view_to_notes(v, notes, selection, 20.0));
    // The 0.1 s note gets 0.25 s of padding on each side, so 0.6 s is shown from 9.75. Asking for
    // a centre also drops the pending offset set above, so that two vertical requests do not
    // compete.
    EXPECT_DOUBLE_EQ(v.time_zoom, 20.0 / 0.6);
    EXPECT_NEAR(v.scroll_start, 9.75, 1e-9);
    EXPECT_FLOAT_EQ(*v.pending_centre, 64.0f);
    EXPECT_FALSE(v.pending_offset.has_value());

    // With nothing selected both notes count, and the centre of pitches 64 and 40 is 52.
    ASSERT_TRUE(fit_view_to_notes(v, notes, empty_selection(), 20.0));
    EXPECT_FLOAT_EQ(*v.pending_centre, 52.0f);

    // One 0.3 s note of an hour-long take fills the view with its padding.
    NoteBlob late = note;
    late.start = 3000.0;
    late.end = 3000.3;
    const NoteBlob hour[] = {other, late};
    ASSERT_TRUE(fit_view_to_notes(v, hour, selection, 3600.0));
    const TimeWindow window = visible_time_window(v, 3600.0);
    EXPECT_NEAR(window.start, 2999.75, 1e-9);
    EXPECT_NEAR(window.span, 0.8, 1e-9);

    NoteBlob silent = note;
    silent.pitch = std::numeric_limits<float>::quiet_NaN();
    NoteBlob huge = other;
    huge.pitch = std::numeric_limits<float>::infinity();
    const NoteBlob pitchless[] = {silent, huge};
    // Moved away from their defaults first, so that the reset is visible. When no note has a
    // finite pitch the fit reports false and puts the view back to its starting zoom, row height
    // and scroll, with the initial scroll still to be done.
    v.row_height = 30.0f;
    v.initial_scrolled = true;
    EXPECT_FALSE(fit_view_to_notes(v, pitchless, empty_selection(), 20.0));
    EXPECT_DOUBLE_EQ(v.time_zoom, 1.0);
    EXPECT_FLOAT_EQ(v.row_height, 22.0f);
    EXPECT_DOUBLE_EQ(v.scroll_start, 0.0);
    EXPECT_FALSE(v.initial_scrolled);
    EXPECT_FALSE(fit_view_to_notes(v, {}, empty_selection(), 20.0));
}

TEST(CanvasViewport, IsInteracting) {
    CanvasViewport v;
    v.drag = PanDrag{};
    EXPECT_TRUE(is_interacting(v));
    // Reset between checks, so that the drag, the marquee and the stroke are each shown to be
    // enough alone.
    v = {};
    v.marquee.state = Marquee::State::Active;
    EXPECT_TRUE(is_interacting(v));
    v = {};
    v.stroke = PitchStroke{};
    EXPECT_TRUE(is_interacting(v));
}

// The driver's window: canvas at (8, 8), content 1171 wide, note area from 72 to 1165.
constexpr float kNotesLeft = 72.0f;
constexpr float kNotesWidth = 1093.0f;

class CanvasWheelTest : public ::testing::Test {
protected:
    // The members declared below are already built when this body runs, so it can draw a frame.
    // Offset 300 is also set as pending, so that this frame moves the canvas's real scroll
    // position there and the tests start from it.
    CanvasWheelTest() {
        driver.viewport().time_zoom = 4.0;
        driver.viewport().scroll_start = 5.0;
        driver.viewport().offset = 300.0f;
        driver.viewport().pending_offset = 300.0f;
        driver.frame(input);
    }
    testing::CanvasFrame wheel(SyntheticPointer p) { return driver.frame(input, p); }

    CanvasDriver driver;
    CanvasInput input = new_canvas_input("melvane-canvas", {}, 20.0);
};

TEST_F(CanvasWheelTest, CtrlZoomsTimeAboutThePointer) {
    // The toolkit keeps whole-point pointer positions.
    const float x = kNotesLeft + 273.0f;
    // The fraction comes from a whole number of points, so rounding the pointer position cannot
    // shift the anchor.
    const double a = 273.0 / kNotesWidth;
    const double before = time_at_fraction(driver.viewport(), 20.0, a);
    for (const bool command : {false, true}) {
        // The second pass starts from the first one's result, so the zoom goes from 4 to 5.8 to
        // 8.41 while the time under the pointer stays the one taken before the loop.
        const double zoom = driver.viewport().time_zoom;
        const testing::CanvasFrame f =
            wheel({.position = kavri::Point{x, 300.0f}, .ctrl = !command, .command = command, .wheel_dy = 100.0f});
        EXPECT_NEAR(f.viewport.time_zoom, zoom * 1.45, 1e-6);
        EXPECT_NEAR(time_at_fraction(f.viewport, 20.0, a), before, 1e-6);
        EXPECT_FLOAT_EQ(f.viewport.offset, 300.0f);  // the consumed delta scrolls nothing
    }
}

TEST_F(CanvasWheelTest, AltZoomsRows) {
    const testing::CanvasFrame f = wheel({.position = kavri::Point{500.0f, 108.0f}, .alt = true, .wheel_dy = 50.0f});
    EXPECT_FLOAT_EQ(f.viewport.row_height, 26.4f);
    // The canvas starts at y 8, so pointer y 108 is 100 points into the view. The offset becomes
    // 400 / 22 * 26.4 - 100, or 380, within the same frame.
    EXPECT_NEAR(f.viewport.offset, (300.0f + 100.0f) / 22.0f * 26.4f - 100.0f, 1.0f);
    EXPECT_DOUBLE_EQ(f.viewport.time_zoom, 4.0);
}

TEST_F(CanvasWheelTest, PansAndScrolls) {
    struct Case {
        const char* name;
        SyntheticPointer pointer;
        double start;
        float offset;
    };
    const kavri::Point inside{600.0f, 300.0f};
    // A tenth of the width is 0.5 s of the 5 s window, and a positive delta moves to earlier
    // times, from 5.0 to 4.5.
    const float tenth = kNotesWidth / 10.0f;
    // The tiny horizontal delta would shift the start by about 0.00002 s, more than the 1e-5
    // tolerance below, so that row shows it is dropped. The pointer at x 1185 is past the canvas's
    // right edge at 1179.
    const Case cases[] = {
        {"shift with a vertical delta", {.position = inside, .shift = true, .wheel_dy = tenth}, 4.5, 300.0f},
        {"shift prefers the horizontal", {.position = inside, .shift = true, .wheel_dx = -tenth, .wheel_dy = 5.0f},
         5.5, 300.0f},
        {"plain horizontal", {.position = inside, .wheel_dx = tenth}, 4.5, 300.0f},
        {"tiny horizontal", {.position = inside, .wheel_dx = 0.005f}, 5.0, 300.0f},
        {"plain vertical", {.position = inside, .wheel_dy = -40.0f}, 5.0, 340.0f},
        {"plain vertical up", {.position = inside, .wheel_dy = 25.0f}, 5.0, 275.0f},
        {"outside the frame", {.position = kavri::Point{1185.0f, 300.0f}, .ctrl = true, .wheel_dy = 100.0f}, 5.0,
         300.0f},
        {"no pointer", {.position = std::nullopt, .ctrl = true, .wheel_dy = 100.0f}, 5.0, 300.0f},
    };
    for (const Case& c : cases) {
        // The driver's viewport carries over from row to row, so both scroll positions are put
        // back, and a frame without a pointer applies the pending offset before the wheel arrives.
        driver.viewport().scroll_start = 5.0;
        driver.viewport().pending_offset = 300.0f;
        driver.frame(input);
        const testing::CanvasFrame f = wheel(c.pointer);
        EXPECT_NEAR(f.viewport.scroll_start, c.start, 1e-5) << c.name;
        EXPECT_DOUBLE_EQ(f.viewport.time_zoom, 4.0) << c.name;
        EXPECT_FLOAT_EQ(f.viewport.row_height, 22.0f) << c.name;
        EXPECT_FLOAT_EQ(f.viewport.offset, c.offset) << c.name;
    }
}

TEST_F(CanvasWheelTest, PinchZooms) {
    const kavri::Point at{600.0f, 300.0f};
    // The vertical delta that comes with the pinch must not scroll as well, so the offset stays at
    // 300.
    testing::CanvasFrame f = wheel({.position = at, .wheel_dy = -30.0f, .pinch = 2.0f});
    EXPECT_DOUBLE_EQ(f.viewport.time_zoom, 4.0 * 2.25);
    EXPECT_FLOAT_EQ(f.viewport.offset, 300.0f);
    // A pinch counts to the power 1.35, so this one makes the rows 1.1 times as high, 22 to 24.2.
    // By that power the pinch of 2 above would be about 2.55, but it is held to 2.25.
    f = wheel({.position = at, .alt = true, .pinch = std::pow(1.1f, 1.0f / 1.35f)});
    EXPECT_NEAR(f.viewport.row_height, 24.2f, 1e-3);
    EXPECT_DOUBLE_EQ(f.viewport.time_zoom, 4.0 * 2.25);
}

}  // namespace
}  // namespace kavri_pitch
