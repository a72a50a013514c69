/*
 * Checks the timing maths of the animation helpers, first as pure functions of a record and a
 * time, then through whole headless frames whose clock the test sets. The frame tests depend on
 * call order: each call leaves state under a fixed id in the kit context, and the next call
 * continues from it at its own time. They read back both the value and whether the kit asked for
 * another frame, since an animation at rest must stop requesting repaints. The last tests cover
 * click-outside detection and the corner slot geometry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kavri/animation.hpp"
#include "kavri/testing/headless_context.hpp"

namespace {

using kavri::Easing;
using kavri::KitId;
using kavri::TransitionRecord;
using kavri::TransitionValue;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(Ease, Curves) {
    struct Case {
        Easing kind;
        float t;
        float expected;
    };
    // Progress is clamped to 0..1 before the curve applies, so 2.0 ends at 1 and -1.0 at 0.
    // Non-finite input counts as 0, which is why infinity gives 0 and not 1. An enum value outside
    // the named ones falls back to smoothstep: 3 * 0.25^2 - 2 * 0.25^3 = 0.15625.
    const Case cases[] = {
        {Easing::Linear, 0.5f, 0.5f},        {Easing::EaseOutCubic, 0.5f, 0.875f},
        {Easing::Smoothstep, 0.5f, 0.5f},    {static_cast<Easing>(7), 0.25f, 0.15625f},
        {Easing::Linear, 2.0f, 1.0f},        {Easing::EaseOutCubic, 2.0f, 1.0f},
        {Easing::Smoothstep, 2.0f, 1.0f},    {Easing::Linear, -1.0f, 0.0f},
        {Easing::Linear, kNaN, 0.0f},        {Easing::EaseOutCubic, kNaN, 0.0f},
        {Easing::Smoothstep, INFINITY, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " at " << c.t);
        EXPECT_FLOAT_EQ(kavri::ease(c.kind, c.t), c.expected);
    }
}

TEST(TransitionValueAt, Table) {
    struct Case {
        const char* name;
        TransitionRecord record;
        double now;
        TransitionValue expected;
    };
    // The last flag of a record scales the duration by the distance, capped at 1. From 0.4 to 0
    // takes 0.4 * 0.2 = 0.08 s, so 0.04 is half way, while a distance of 3 still takes the full
    // 0.2 s. Equal ends count as finished even inside the duration.
    const Case cases[] = {
        {"linear half way", {10.0, 0, 1, 0.2f, Easing::Linear, false}, 10.1, {0.5f, true}},
        {"linear at the end", {10.0, 0, 1, 0.2f, Easing::Linear, false}, 10.2, {1.0f, false}},
        {"before the start", {10.0, 0, 1, 0.2f, Easing::Linear, false}, 9.0, {0.0f, true}},
        {"from equals to", {10.0, 0.3f, 0.3f, 0.2f, Easing::Linear, false}, 10.05, {0.3f, false}},
        {"duration 0", {10.0, 0, 1, 0.0f, Easing::Linear, false}, 10.0, {1.0f, false}},
        {"scaled: 0.4 to 0 runs at 0.04", {0.0, 0.4f, 0, 0.2f, Easing::Linear, true}, 0.04, {0.2f, true}},
        {"scaled: 0.4 to 0 over after 0.08", {0.0, 0.4f, 0, 0.2f, Easing::Linear, true}, 0.08, {0.0f, false}},
        {"scaled: distance above 1 keeps the duration", {0.0, 0, 3, 0.2f, Easing::Linear, true}, 0.1, {1.5f, true}},
        {"ease-out cubic", {0.0, 0, 1, 1.0f, Easing::EaseOutCubic, false}, 0.5, {0.875f, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TransitionValue v = kavri::transition_value_at(c.record, c.now);
        EXPECT_NEAR(v.value, c.expected.value, 1e-5f);
        EXPECT_EQ(v.running, c.expected.running);
    }
}

// A transition driven over frames whose clock the test sets.
class AnimateTransition : public ::testing::Test {
protected:
    // Runs one frame at the given time and returns what the transition reported. It also
    // overwrites repaint, so a check of repaint refers to the latest call.
    TransitionValue at(double now, float target, Easing easing = Easing::Linear, float duration = 0.2f,
                       bool instant = false, bool scaled = false) {
        TransitionValue v;
        headless.frame_at(now, [&] {
            v = kavri::animate_transition(duration, easing, headless.kit(), id, target, instant, scaled);
            // Read inside the frame, right after the transition had its chance to ask for a
            // repaint.
            repaint = headless.kit().repaint_deadline().has_value();
        });
        return v;
    }

    kavri::testing::HeadlessContext headless;
    KitId id = KitId::of("fader");
    bool repaint = false;
};

TEST_F(AnimateTransition, RunsTowardANewTargetAndStopsAskingForFrames) {
    EXPECT_EQ(at(1.0, 0.0f).value, 0.0f);
    EXPECT_FALSE(repaint);
    // The frame that first sees the new target starts the run, so it still shows the old value but
    // already asks for the next frame.
    const TransitionValue start = at(2.0, 1.0f);
    EXPECT_EQ(start.value, 0.0f);
    EXPECT_TRUE(start.running);
    EXPECT_TRUE(repaint);
    EXPECT_NEAR(at(2.1, 1.0f).value, 0.5f, 1e-5f);
    EXPECT_TRUE(repaint);
    const TransitionValue end = at(2.2, 1.0f);
    EXPECT_EQ(end.value, 1.0f);
    EXPECT_FALSE(end.running);
    EXPECT_FALSE(repaint);
    EXPECT_FALSE(at(2.3, 1.0f).running);
    EXPECT_FALSE(repaint);
}

TEST_F(AnimateTransition, ChangedEasingRestartsFromTheCurrentValue) {
    at(1.0, 0.0f);
    at(2.0, 1.0f);
    EXPECT_NEAR(at(2.1, 1.0f).value, 0.5f, 1e-5f);
    // Same target, other curve: from 0.5 at 2.1, so 0.2 s later it is done.
    EXPECT_NEAR(at(2.1, 1.0f, Easing::EaseOutCubic).value, 0.5f, 1e-5f);
    // The new run covers the remaining 0.5 in a full 0.2 s, so 2.2 is its midpoint: 0.5 + 0.5 *
    // 0.875 = 0.9375. Continuing the old run would have reached 1 by now.
    EXPECT_NEAR(at(2.2, 1.0f, Easing::EaseOutCubic).value, 0.5f + 0.5f * 0.875f, 1e-5f);
    EXPECT_EQ(at(2.3, 1.0f, Easing::EaseOutCubic).value, 1.0f);
}

TEST_F(AnimateTransition, InstantAndZeroDurationSnapWithoutRepaint) {
    at(1.0, 0.0f);
    const TransitionValue instant = at(2.0, 1.0f, Easing::Linear, 0.2f, true);
    EXPECT_EQ(instant.value, 1.0f);
    EXPECT_FALSE(instant.running);
    EXPECT_FALSE(repaint);
    const TransitionValue zero = at(3.0, 0.0f, Easing::Linear, 0.0f);
    EXPECT_EQ(zero.value, 0.0f);
    EXPECT_FALSE(zero.running);
    EXPECT_FALSE(repaint);
    // A NaN duration snaps like a duration of 0; it must not leave the value stuck or keep frames
    // coming.
    const TransitionValue nan_duration = at(4.0, 1.0f, Easing::Linear, kNaN);
    EXPECT_EQ(nan_duration.value, 1.0f);
    EXPECT_FALSE(repaint);
}

TEST_F(AnimateTransition, ClockGoingBackwardsSnapsToTheTarget) {
    at(5.0, 0.0f);
    EXPECT_TRUE(at(6.0, 1.0f).running);
    // The run began at 6.0, so 3.0 lies before its start. The pure function holds the start value
    // there and reports running, which would leave a live control waiting for the clock to catch
    // up; the stateful call snaps instead.
    const TransitionValue v = at(3.0, 1.0f);
    EXPECT_EQ(v.value, 1.0f);
    EXPECT_FALSE(v.running);
}

TEST_F(AnimateTransition, NotANumberTargetIsZero) {
    at(1.0, 1.0f);
    const TransitionValue v = at(2.0, kNaN);
    EXPECT_EQ(v.value, 1.0f);
    EXPECT_TRUE(v.running);
    // NaN never equals itself, so comparing raw targets would restart the run on each frame.
    // Because the target is taken as 0, this second NaN call continues the run begun at 2.0 and
    // finishes it.
    EXPECT_EQ(at(2.2, kNaN).value, 0.0f);
}

TEST_F(AnimateTransition, ToggleReversedHalfWayTakesTheRemainingShare) {
    kavri::ThemePalette palette = kavri::dark_palette_base();
    auto toggle = [&](double now, bool on) {
        TransitionValue v;
        headless.frame_at(now, [&] { v = kavri::animate_toggle(palette, headless.kit(), id, on, 0.2f, Easing::Linear); });
        return v;
    };
    toggle(1.0, false);
    toggle(2.0, true);
    EXPECT_NEAR(toggle(2.1, true).value, 0.5f, 1e-5f);
    EXPECT_NEAR(toggle(2.1, false).value, 0.5f, 1e-5f);
    // Turning back at 0.5 leaves half the distance, so the way back takes 0.1 s instead of 0.2 s.
    // After 0.05 s half of it is done: 0.25.
    EXPECT_NEAR(toggle(2.15, false).value, 0.25f, 1e-4f);
    EXPECT_FALSE(toggle(2.2, false).running);
    // The lambda captures the palette by reference, so the next toggle sees reduced motion and
    // jumps to its target.
    palette.reduced_motion = true;
    EXPECT_EQ(toggle(3.0, true).value, 1.0f);
}

TEST(CyclePhase, LoopsAndForgetsItsStart) {
    kavri::testing::HeadlessContext headless;
    const KitId id = KitId::of("spinner");
    auto phase = [&](double now, float period, bool reduced, bool active, std::optional<double>* deadline = nullptr) {
        // Starts outside the range of phases, so a frame body that never ran cannot pass for phase
        // 0.
        float p = -1.0f;
        headless.frame_at(now, [&] {
            p = kavri::cycle_phase(period, headless.kit(), id, reduced, active);
            if (deadline != nullptr) {
                *deadline = headless.kit().repaint_deadline();
            }
        });
        return p;
    };
    std::optional<double> deadline;
    EXPECT_EQ(phase(10.0, 1.2f, false, true, &deadline), 0.0f);
    ASSERT_TRUE(deadline.has_value());
    // An active cycle asks for its next frame 16 ms after the current one.
    EXPECT_NEAR(*deadline, 10.016, 1e-9);
    // 3 s at a period of 1.2 s is 2.5 loops, which leaves a phase of 0.5.
    EXPECT_NEAR(phase(13.0, 1.2f, false, true), 0.5f, 1e-5f);

    struct Stop {
        const char* name;
        float period;
        bool reduced;
        bool active;
    };
    const Stop stops[] = {{"inactive", 1.2f, false, false},
                          {"reduced motion", 1.2f, true, true},
                          {"period 0", 0.0f, false, true},
                          {"period NaN", kNaN, false, true}};
    for (const Stop& s : stops) {
        SCOPED_TRACE(s.name);
        // Gives the loop a running start to forget. With a start at 20.0 kept, 20.6 would give 0.5
        // and 21.0 about 0.83, so the zeros below can only come from stopping and restarting.
        phase(20.0, 1.2f, false, true);
        EXPECT_EQ(phase(20.6, s.period, s.reduced, s.active), 0.0f);
        // Forgotten: the next active frame starts again at phase 0.
        EXPECT_EQ(phase(21.0, 1.2f, false, true), 0.0f);
    }
    // A clock jumping back restarts the loop at now.
    EXPECT_EQ(phase(5.0, 1.2f, false, true), 0.0f);
    EXPECT_NEAR(phase(5.3, 1.2f, false, true), 0.25f, 1e-5f);
}

TEST(PressedOutside, EdgesAreInsideAndHoverIsNoClick) {
    kavri::testing::HeadlessContext headless;
    const kavri::Rect rect{100, 100, 200, 150};
    struct Case {
        const char* name;
        bool clicked;
        std::optional<kavri::Point> pointer;
        bool expected;
    };
    // The rectangle is left, top, right, bottom with all edges inclusive: x = 200 is inside and
    // 201 outside. The response is always marked hovered, so the last row shows that hovering
    // alone does not count.
    const Case cases[] = {
        {"click on the left edge", true, kavri::Point{100, 120}, false},
        {"click on the bottom-right corner", true, kavri::Point{200, 150}, false},
        {"click inside", true, kavri::Point{150, 120}, false},
        {"click outside", true, kavri::Point{201, 120}, true},
        {"hover only", false, kavri::Point{300, 300}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kavri::KitResponse response;
        response.clicked = c.clicked;
        response.hovered = true;
        response.pointer = c.pointer;
        EXPECT_EQ(kavri::pressed_outside(headless.kit(), response, rect), c.expected);
    }
    // Without a recorded position the pointer's latest one is used.
    bool outside = false;
    // The response carries no pointer here, so the position must come from this frame's move to
    // (50, 50), which lies outside the rectangle.
    headless.frame({kavri::PointerMoved{50, 50}}, [&] {
        kavri::KitResponse response;
        response.clicked = true;
        outside = kavri::pressed_outside(headless.kit(), response, rect);
    });
    EXPECT_TRUE(outside);
}

TEST(CornerSlot, TenPointsInsideTheTopRightCorner) {
    struct Case {
        kavri::Rect rect;
        kavri::Rect slot;
    };
    // The slot is a 30-point square set 10 points in from the top and right edges. For a right
    // edge of 400 and a top of 50 it spans x 360 to 390 and y 60 to 90, so it follows the
    // rectangle's origin as well as its size.
    for (const Case& c : {Case{{0, 0, 300, 200}, {260, 10, 290, 40}}, Case{{0, 0, 600, 400}, {560, 10, 590, 40}},
                          Case{{100, 50, 400, 250}, {360, 60, 390, 90}}}) {
        EXPECT_EQ(kavri::corner_slot_rect(c.rect), c.slot);
    }
}

}  // namespace
