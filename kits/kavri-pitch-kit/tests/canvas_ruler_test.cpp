/*
 * Checks how the time ruler turns pointer frames into seeks, loop ranges and zoom, and what it
 * draws and writes. The fixture wraps the canvas's ruler slot: the real ruler still runs, while
 * its layout and response are kept for the tests. Pointer positions are made from that layout, so
 * a frame must have run before they are computed, and they go stale when the zoom changes. Label
 * steps, tick texts and label contrast are checked by direct calls, without pointer frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "components/canvas/grid/time_steps.hpp"
#include "components/canvas/ruler/ruler.hpp"
#include "kavri/color.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/contrast.hpp"
#include "kavri/theme.hpp"
#include "support/drawn_shapes.hpp"
#include "support/editing_canvas.hpp"
#include "support/event_matchers.hpp"

namespace kavri_pitch {
namespace {

using testing::hover;
using testing::press;
using testing::release;
using testing::SyntheticPointer;

// The ruler of the driver's canvas: 26 points from y = 8, time part from x = 72.
class CanvasRuler : public testing::EditingCanvas {
protected:
    void SetUp() override {
        EditingCanvas::SetUp();
        // Passes the real ruler's response on, so the canvas acts on it as usual while the test
        // keeps a copy.
        slots().ruler = [this](canvas::RulerArgs& args) {
            ruler_layout = args.layout;
            const canvas::RulerResponse r = canvas::show_canvas_ruler(args);
            responses.push_back(r);
            return r;
        };
        // Fills ruler_layout, which on_ruler() and time_of() read.
        step({});
    }

    // The whole point at `time` on the ruler; `dy` below its middle.
    kavri::Point on_ruler(double time, float dy = 0.0f) {
        // Rounding x down to a whole point moves the time a little, so tests compare with
        // time_of() of the point and not with `time` itself.
        return {std::floor(x_at_time(ruler_layout, time)), ruler_layout.frame.top + 13.0f + dy};
    }
    // The clamp mirrors the ruler: a point beyond the take's end counts as the end.
    double time_of(kavri::Point p) const { return std::clamp(time_at_x(ruler_layout, p.x), 0.0, duration); }

    CanvasLayout ruler_layout;
    // One entry for each time the ruler is shown; the newest is at the back.
    std::vector<canvas::RulerResponse> responses;
};

TEST_F(CanvasRuler, PointerScripts) {
    constexpr testing::EventTolerance kTolerance{1e-4f, 1e-9};
    const SyntheticPointer shift{.shift = true};
    struct Case {
        std::string name;
        double zoom_before;
        std::vector<SyntheticPointer> script;
        CanvasEventList want;  // all frames' events, in order
        canvas::RulerResponse last;
        double zoom_after;
    };
    // These points are computed once, at zoom 1, which is why the loop below puts the zoom back
    // after every case.
    const kavri::Point at2 = on_ruler(2.0);
    const kavri::Point at3 = on_ruler(3.0);
    const kavri::Point at4 = on_ruler(4.0);
    const kavri::Point past_end{ruler_layout.frame.right - 4.0f, at2.y};
    // With 10 s across the time part a second is roughly 110 points, so 8 points are about 0.07 s
    // and 3 points about 0.03 s. The short-range case goes out to 8 and is released at 3, under
    // the 0.05 s limit.
    const kavri::Point at2_8{at2.x + 8.0f, at2.y};
    const kavri::Point at2_3{at2.x + 3.0f, at2.y};
    const auto loop_set = [](double a, double b) {
        canvas::RulerResponse r;
        r.loop = LoopCommand::Set;
        r.loop_start = a;
        r.loop_end = b;
        return r;
    };
    const auto seek = [](double t) {
        canvas::RulerResponse r;
        r.seek = t;
        return r;
    };
    canvas::RulerResponse clear;
    clear.loop = LoopCommand::Clear;
    const kavri::Point at5 = on_ruler(5.0);
    const kavri::Point at5_down{at5.x, at5.y + 10.0f};
    // A click seeks on release, a horizontal drag on every frame that moves and not again on
    // release, and a shift-drag sets its range once, on release. Vertical travel counts from the
    // press, 70 points to a doubling: 210 up from zoom 4 would be 4 / 8 = 0.5 and stops at 1, and
    // 300 down from zoom 3 would be about 58 and stops at the cap.
    const std::vector<Case> cases = {
        {"click seeks", 1.0, {press(at3), release(at3)}, {Seek{time_of(at3)}}, seek(time_of(at3)), 1.0},
        {"click past the end seeks to the end", 1.0, {press(past_end), release(past_end)}, {Seek{10.0}}, seek(10.0),
         1.0},
        {"horizontal drag seeks each frame",
         1.0,
         {press(at2), press(at3), press(at4), release(at4)},
         {Seek{time_of(at3)}, Seek{time_of(at4)}},
         {},
         1.0},
        {"shift-drag sets the loop range from the press on release",
         1.0,
         {press(at2, shift), press(at3, shift), press(at4, shift), release(at4, shift)},
         {SetLoopRange{LoopCommand::Set, time_of(at2), time_of(at4)}},
         loop_set(time_of(at2), time_of(at4)),
         1.0},
        {"shift-drag backwards orders the range",
         1.0,
         {press(at4, shift), press(at3, shift), press(at2, shift), release(at2, shift)},
         {SetLoopRange{LoopCommand::Set, time_of(at2), time_of(at4)}},
         loop_set(time_of(at2), time_of(at4)),
         1.0},
        // The press's and the release's own positions, though no frame saw a drag.
        {"shift press and release in consecutive frames",
         1.0,
         {press(at2, shift), release(at4, shift)},
         {SetLoopRange{LoopCommand::Set, time_of(at2), time_of(at4)}},
         loop_set(time_of(at2), time_of(at4)),
         1.0},
        {"a range of 0.05 s or less sets nothing",
         1.0,
         {press(at2, shift), press(at2_8, shift), press(at2_3, shift), release(at2_3, shift)},
         {},
         {},
         1.0},
        {"double click clears", 1.0, {SyntheticPointer{.position = at3, .double_click = true}, release(at3)},
         // The first click of the pair seeks (the driver does not return it), and so
         // does the release of the second, to the same time.
         {SetLoopRange{LoopCommand::Clear, 0.0, 0.0}, Seek{time_of(at3)}}, seek(time_of(at3)), 1.0},
        {"70 points down doubles the zoom",
         1.0,
         {press(at5), press(at5_down), press({at5.x, at5.y + 70.0f}), release({at5.x, at5.y + 70.0f})},
         {},
         {},
         2.0},
        {"the zoom is capped at the closest points per second",
         3.0,
         {press(at5), press(at5_down), press({at5.x, at5.y + 300.0f}), release({at5.x, at5.y + 300.0f})},
         {},
         {},
         max_time_zoom(driver.viewport(), 10.0)},
        {"the zoom is floored at 1",
         4.0,
         {press(at5), press({at5.x, at5.y - 10.0f}), press({at5.x, at5.y - 210.0f}), release({at5.x, at5.y - 210.0f})},
         {},
         {},
         1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pause();
        driver.viewport().time_zoom = c.zoom_before;
        driver.viewport().scroll_start = 0.0;
        driver.viewport().drag = std::monostate{};
        // Joined over all frames, so an event too many in an early frame fails the case as well.
        CanvasEventList got;
        for (const CanvasEventList& frame : run(c.script)) {
            got.insert(got.end(), frame.begin(), frame.end());
        }
        EXPECT_TRUE(testing::events_match(got, c.want, kTolerance));
        const canvas::RulerResponse& last = responses.back();
        // Only its presence is compared; the time itself is checked through the Seek event above.
        EXPECT_EQ(last.seek.has_value(), c.last.seek.has_value());
        EXPECT_EQ(last.loop, c.last.loop);
        EXPECT_NEAR(last.loop_start, c.last.loop_start, 1e-9);
        EXPECT_NEAR(last.loop_end, c.last.loop_end, 1e-9);
        EXPECT_NEAR(driver.viewport().time_zoom, c.zoom_after, 1e-9);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(driver.viewport().drag));
        // Put the window back for the next case's positions.
        driver.viewport().time_zoom = 1.0;
        driver.viewport().scroll_start = 0.0;
        // Recomputes ruler_layout at zoom 1, so that the next case's points and expected times
        // agree with it again.
        step({});
    }
}

TEST_F(CanvasRuler, RangeShowsWhileDragging) {
    const SyntheticPointer shift{.shift = true};
    testing::sharp_edges(driver.context());
    // The button stays down after the last press, so the range is still live in the frames that
    // follow.
    run({press(on_ruler(2.0), shift), press(on_ruler(3.0), shift), press(on_ruler(6.0), shift)});
    // The next frame shows the live range on the ruler and over the note area.
    const std::vector<testing::DrawnShape> shapes = testing::drawn_shapes(step(press(on_ruler(6.0), shift)).drawn);
    const kavri::Color range_colour = testing::argb(0xFFE88E42);
    // The two fills share a colour and are told apart by strength: 0.22 on the ruler, 0.05 over
    // the note area.
    const auto ruler_fill = testing::shapes_of(shapes, kavri::scale_channels(range_colour, 0.22f));
    const auto grid_fill = testing::shapes_of(shapes, kavri::scale_channels(range_colour, 0.05f));
    ASSERT_EQ(ruler_fill.size(), 1u);
    ASSERT_EQ(grid_fill.size(), 1u);
    for (const testing::DrawnShape& fill : {ruler_fill[0], grid_fill[0]}) {
        EXPECT_NEAR(fill.bounds.left, x_at_time(ruler_layout, time_of(on_ruler(2.0))), 0.5f);
        EXPECT_NEAR(fill.bounds.right, x_at_time(ruler_layout, time_of(on_ruler(6.0))), 0.5f);
    }
    EXPECT_NEAR(ruler_fill[0].bounds.height(), 22.0f, 0.5f);
    EXPECT_GT(grid_fill[0].bounds.top, ruler_fill[0].bounds.bottom);
    const auto* range = std::get_if<RulerRangeDrag>(&driver.viewport().drag);
    ASSERT_NE(range, nullptr);
    // The anchor stays at the press while current follows the pointer.
    EXPECT_DOUBLE_EQ(range->anchor, time_of(on_ruler(2.0)));
    EXPECT_DOUBLE_EQ(range->current, time_of(on_ruler(6.0)));
    // The loop is untouched until the release, however long the range has been showing.
    EXPECT_EQ(responses.back().loop, LoopCommand::Nothing);
    EXPECT_EQ(step(hover(on_ruler(6.0))).cursor, kavri::CursorRole::Default);  // released: the slot is empty
    EXPECT_TRUE(std::holds_alternative<std::monostate>(driver.viewport().drag));
    // The frame that ends the range still shows the default cursor; the ruler's own comes back one
    // frame later.
    EXPECT_EQ(step(hover(on_ruler(6.0))).cursor, kavri::CursorRole::HorizontalResize);
}

// Labels 6 points a character: the step grows from the grid's to the first
// of its multiples at which a label and an 8-point gap fit between ticks.
TEST(CanvasRulerStep, ALabelFitsBetweenTwoTicks) {
    // A fixed width per character keeps the expected steps independent of a font.
    const auto six_per_character = [](double seconds, double step) {
        return 6.0f * static_cast<float>(canvas::ruler_tick_label(seconds, step).size());
    };
    struct Case {
        const char* name;
        float width;
        double start, span, step;
    };
    // Ten minutes over 900 points is 1.5 points a second. A label such as 10:00.0 takes 42 points
    // and its gap 8, so 30 s, 45 points, is too tight and a minute is taken. In the last row 50
    // points need 12.5 s at 4 points a second: 15 s would fit, but the grid's step is 10 s, so the
    // labels go to 30. Where no step fits, the longest one is used.
    for (const Case& c : {Case{"10 s over 900 points: the grid's step", 900.0f, 0.0, 10.0, 1.0},
                          Case{"ten minutes over 900: a minute", 900.0f, 0.0, 600.0, 60.0},
                          Case{"an hour over 1100: five minutes", 1100.0f, 0.0, 3600.0, 300.0},
                          Case{"an hour over 300: a quarter of an hour", 300.0f, 0.0, 3600.0, 900.0},
                          Case{"an hour over 20: the longest step", 20.0f, 0.0, 3600.0, 3600.0},
                          Case{"late short window: the grid's", 900.0f, 100.0, 2.0, 0.25},
                          Case{"15 s is no multiple of 10", 120.0f, 600.0, 30.0, 30.0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(canvas::ruler_label_step(c.width, c.start, c.span, six_per_character), c.step);
    }
}

// An edited stretch whose audio is still being rendered shows as a bar along
// the ruler's foot; a very short one is 3 points wide.
TEST_F(CanvasRuler, StretchesNotHeardYetAreMarked) {
    testing::sharp_edges(driver.context());
    const kavri::Color mark = testing::argb(0xFF38BDF8);
    struct Case {
        const char* name;
        TimeStretch stretch;
        double right;  // seconds at the bar's right end
    };
    // The second stretch ends at its own start in the table, which marks it as the one drawn at
    // the minimum width.
    for (const Case& c : {Case{"half a second", {2.0, 2.5}, 2.5}, Case{"a millisecond", {6.0, 6.001}, 6.0}}) {
        SCOPED_TRACE(c.name);
        pending_audio = {c.stretch};
        const auto shapes = testing::shapes_of(testing::drawn_shapes(step({}).drawn), mark);
        ASSERT_EQ(shapes.size(), 1u);
        // The exact comparison holds because both sides come from the same literal, 6.0; 2.5
        // against 2.0 gets no extra width.
        const float extra = c.right == c.stretch.start ? 3.0f : 0.0f;
        EXPECT_NEAR(shapes[0].bounds.left, x_at_time(ruler_layout, c.stretch.start), 0.5f);
        EXPECT_NEAR(shapes[0].bounds.right, x_at_time(ruler_layout, c.right) + extra, 0.5f);
        EXPECT_NEAR(shapes[0].bounds.bottom, ruler_layout.frame.bottom - 1.0f, 0.5f);
    }
    pending_audio.clear();
    // The mark must go in the first frame after the list is emptied.
    EXPECT_TRUE(testing::shapes_of(testing::drawn_shapes(step({}).drawn), mark).empty());
}

TEST_F(CanvasRuler, TickTexts) {
    struct Case {
        double seconds, step;
        std::string text;
    };
    // Below a minute the step sets the decimals: 0.05 shows two, 0.5 one and 1 none. From 60 s on
    // the text is minutes and two-digit seconds with one decimal, even at whole steps: 65 is
    // 1:05.0 and 600 is 10:00.0.
    for (const Case& c : {Case{65.0, 1.0, "1:05.0"}, Case{0.05, 0.05, "0.05s"}, Case{0.25, 0.25, "0.25s"},
                          Case{0.5, 0.5, "0.5s"}, Case{0.0, 1.0, "0s"}, Case{1.0, 1.0, "1s"}, Case{2.0, 1.0, "2s"},
                          Case{125.5, 0.5, "2:05.5"}, Case{600.0, 60.0, "10:00.0"}, Case{59.0, 1.0, "59s"}}) {
        EXPECT_EQ(canvas::ruler_tick_label(c.seconds, c.step), c.text) << c.seconds;
    }
}

// The tick labels read at 4.5:1 on the ruler and on the loop band over it,
// in both appearances and with every accent.
TEST(CanvasRulerContrast, LabelsReachFourAndAHalfToOneOnTheirBackgrounds) {
    kavri::testing::HeadlessContext headless;
    for (const auto& [name, palette] : kavri::testing::every_palette(headless.kit())) {
        SCOPED_TRACE(name);
        const kavri::Color label = canvas::ruler_label_colour(palette);
        // As drawn: a translucent colour would show lighter than its stored bytes.
        for (const kavri::Color background : {canvas::ruler_fill(palette), canvas::ruler_loop_band(palette)}) {
            // Each background is measured with the label blended over that same background, so a
            // pass on the plain ruler does not hide a failure on the loop band.
            EXPECT_GE(kavri::contrast_ratio(kavri::blend_over(label, background), background), kavri::kTextContrast);
        }
    }
}

}  // namespace
}  // namespace kavri_pitch
