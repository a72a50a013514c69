/*
 * Tests a stereo high-pass and low-pass pair and the one-pole smoother that moves its settings.
 * set_filter_pair_corners turns two corner frequencies into coefficient and enable targets; its
 * last argument chooses between taking them over at once with cleared states and gliding to them.
 * run_filter_pair then filters one frame and advances the glides. Many checks are exact, down to
 * filter states that must reach zero and a switched-off stage that must return its input
 * unchanged.
 */
#include "fx/filters/filter_pair.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "filters/sine_response.hpp"

namespace fx {
namespace {

using testing::kRate;
using testing::SineProbe;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The coefficient of a one-pole filter whose corner is prewarped with tan, so that it lands on the
// wanted frequency despite the sampling. For 1000 Hz w is 0.0655 and the result 0.0615. Tests
// compare it with EXPECT_EQ, so a rearranged formula that rounds differently would break them.
double coefficient_for(double corner_hz) {
    const double w = std::tan(std::numbers::pi * corner_hz / kRate);
    return w / (1.0 + w);
}

TEST(FilterPair, AStageIsHalfPowerAtItsCorner) {
    const SineProbe probe(1000.0);
    for (const bool high_pass : {true, false}) {
        SCOPED_TRACE(high_pass ? "high-pass" : "low-pass");
        FilterPair pair = new_filter_pair(kRate);
        // A corner of 0 switches the other stage off. The stage under test is then run on its own,
        // with the flag choosing its high-pass or low-pass output.
        set_filter_pair_corners(pair, high_pass ? 1000.0 : 0.0, high_pass ? 0.0 : 1000.0, false);
        FilterStage& stage = high_pass ? pair.high_pass : pair.low_pass;
        const double gain = probe.gain_db([&](double x) { return run_filter_stage(stage, {x, x}, high_pass)[0]; });
        // Half the power is 10 * log10(0.5) = -3.01 dB.
        EXPECT_NEAR(gain, -3.01, 0.02);
    }
}

TEST(FilterPair, CornersThatAreNotPositiveNumbersSwitchOnlyTheirStageOff) {
    struct Case {
        const char* name;
        double corner;
    };
    const Case cases[] = {{"zero", 0.0}, {"negative", -100.0}, {"NaN", kNaN}, {"infinity", kInf}, {"minus infinity", -kInf}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterPair pair = new_filter_pair(kRate);
        // The bad corner goes to the high-pass first and to the low-pass in the second call, each
        // time beside a good one, to show that the stages are switched independently.
        set_filter_pair_corners(pair, c.corner, 5000.0, false);
        EXPECT_EQ(pair.high_pass.enable.target, 0.0);
        EXPECT_EQ(pair.low_pass.enable.target, 1.0);
        set_filter_pair_corners(pair, 200.0, c.corner, false);
        EXPECT_EQ(pair.high_pass.enable.target, 1.0);
        EXPECT_EQ(pair.low_pass.enable.target, 0.0);
        // The off stage keeps its last coefficient target.
        EXPECT_EQ(pair.low_pass.coefficient.target, coefficient_for(5000.0));
    }
}

TEST(FilterPair, CornersClampTo10HzAndTheUpperLimit) {
    struct Case {
        double corner;
        double acts_as;
    };
    // The upper limit of 21600 Hz is 0.45 of the sample rate. Without it 30000 Hz would lie beyond
    // the pole of tan at 24000 Hz and give a negative w. The tiny 1e-300 is still positive, so it
    // is raised to 10 Hz rather than treated as off.
    const Case cases[] = {{5.0, 10.0}, {1e-300, 10.0}, {30000.0, 21600.0}, {1e12, 21600.0}, {440.0, 440.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corner);
        FilterPair pair = new_filter_pair(kRate);
        set_filter_pair_corners(pair, c.corner, c.corner, false);
        // Reads the current value, not the target, since a setting made with `false` must already
        // be in force before any frame has run.
        EXPECT_EQ(pair.high_pass.coefficient.current, coefficient_for(c.acts_as));
        EXPECT_EQ(pair.low_pass.coefficient.current, coefficient_for(c.acts_as));
    }
}

TEST(FilterPair, SettingsBeforeTheStartApplyAtOnceWithClearedStates) {
    FilterPair pair = new_filter_pair(kRate);
    set_filter_pair_corners(pair, 300.0, 3000.0, false);
    // Fills both stages with signal, so that the later settings have states to clear.
    for (int n = 0; n < 100; ++n) run_filter_pair(pair, {std::sin(n * 0.3), std::cos(n * 0.2)});
    set_filter_pair_corners(pair, 80.0, 9000.0, false);
    // Two settings in a row, of which only the last may count; the low-pass goes from on to off
    // without a fade.
    set_filter_pair_corners(pair, 120.0, 0.0, false);

    FilterPair fresh = new_filter_pair(kRate);
    set_filter_pair_corners(fresh, 120.0, 0.0, false);
    for (const auto* stages : {&pair, &fresh}) {
        EXPECT_EQ(stages->high_pass.state_left, 0.0);
        EXPECT_EQ(stages->high_pass.state_right, 0.0);
    }
    EXPECT_EQ(pair.high_pass.coefficient.current, fresh.high_pass.coefficient.current);
    EXPECT_EQ(pair.high_pass.enable.current, 1.0);
    EXPECT_EQ(pair.low_pass.enable.current, 0.0);
    for (int n = 0; n < 64; ++n) {
        const StereoFrame64 x{std::sin(n * 0.7), -std::sin(n * 0.1)};
        // Equal outputs over 64 frames show that nothing of the earlier signal or settings is
        // left.
        EXPECT_EQ(run_filter_pair(pair, x), run_filter_pair(fresh, x)) << n;
    }
}

TEST(FilterPair, ChangesWhileRunningGlideOver12Ms) {
    FilterPair pair = new_filter_pair(kRate);
    set_filter_pair_corners(pair, 100.0, 0.0, false);
    run_filter_pair(pair, {0.5, 0.5});
    set_filter_pair_corners(pair, 1000.0, 0.0, true);
    const double old_g = coefficient_for(100.0);
    const double new_g = coefficient_for(1000.0);
    run_filter_pair(pair, {0.5, 0.5});
    EXPECT_GT(pair.high_pass.coefficient.current, old_g);
    // One frame covers 1 - exp(-1/576), about 0.17% of the way, so under 1% shows a glide and not
    // a jump.
    EXPECT_LT(pair.high_pass.coefficient.current, old_g + 0.01 * (new_g - old_g));
    // One time constant (12 ms) later it is 1 - 1/e of the way.
    for (int n = 1; n < 576; ++n) run_filter_pair(pair, {0.5, 0.5});
    EXPECT_NEAR((pair.high_pass.coefficient.current - old_g) / (new_g - old_g), 1.0 - std::exp(-1.0), 1e-3);
}

TEST(FilterPair, ASwitchedOffStageFadesOutThenPassesTheInputExactly) {
    FilterPair pair = new_filter_pair(kRate);
    set_filter_pair_corners(pair, 0.0, 2000.0, false);
    for (int n = 0; n < 1000; ++n) run_filter_pair(pair, {std::sin(n * 0.5), std::sin(n * 0.9)});
    set_filter_pair_corners(pair, 0.0, 0.0, true);

    // 12 ms is one time constant of the fade: the stage still sounds.
    const int twelve_ms = static_cast<int>(0.012 * kRate);
    int n = 0;
    for (; n < twelve_ms; ++n) run_filter_pair(pair, {std::sin(n * 0.5), std::sin(n * 0.9)});
    // The enable amount falls from 1 towards 0, and after one time constant 1/e, about 0.37, is
    // left.
    EXPECT_NEAR(pair.low_pass.enable.current, std::exp(-1.0), 1e-3);
    EXPECT_NE(run_filter_pair(pair, {0.9, -0.9})[0], 0.9);

    // The fade ends once the amount is below 1e-10, after ln(1e10) ≈ 23 time
    // constants (276 ms); from then on the stage is bypassed and has no state.
    for (; n < static_cast<int>(0.3 * kRate); ++n) run_filter_pair(pair, {std::sin(n * 0.5), std::sin(n * 0.9)});
    for (int m = 0; m < 100; ++m) {
        const StereoFrame64 x{std::sin(m * 0.5), std::cos(m * 0.9)};
        // Exact equality needs a real bypass: mixing in even a tiny filtered part would change
        // some samples.
        EXPECT_EQ(run_filter_pair(pair, x), x);
    }
    EXPECT_EQ(pair.low_pass.state_left, 0.0);
    EXPECT_EQ(pair.low_pass.state_right, 0.0);
    EXPECT_EQ(pair.low_pass.enable.current, 0.0);
}

TEST(FilterPair, SilenceAfterASignalDecaysToExactZeros) {
    FilterPair pair = new_filter_pair(kRate);
    // Low corners decay slowly, about 8 ms per time constant at 20 Hz, and the constant 1.0 on the
    // right charges the states with DC as well.
    set_filter_pair_corners(pair, 20.0, 50.0, false);
    for (int n = 0; n < 2000; ++n) run_filter_pair(pair, {std::sin(n * 0.01), 1.0});
    StereoFrame64 y{1.0, 1.0};
    // y starts at 1 so that the loop is entered. It stops at the first frame with both outputs
    // exactly 0, or after 200000 frames, when the check below fails.
    for (int n = 0; n < 200000 && (y[0] != 0.0 || y[1] != 0.0); ++n) y = run_filter_pair(pair, {0.0, 0.0});
    // The extra parentheses keep the macro from splitting the braces at their comma.
    EXPECT_EQ(y, (StereoFrame64{0.0, 0.0}));
    for (const FilterStage* stage : {&pair.high_pass, &pair.low_pass}) {
        // The outputs alone would not prove this, as a leftover state could be too small to show
        // in them.
        EXPECT_EQ(stage->state_left, 0.0);
        EXPECT_EQ(stage->state_right, 0.0);
    }
}

TEST(OnePoleSmoother, StepsAndCoefficientsFollowTheirRules) {
    struct Case {
        const char* name;
        double seconds;
        double rate;
        double expected;
    };
    // The coefficient is 1 - exp(-1 / (seconds * rate)), and 1 means an immediate jump. Zero and
    // extremely short times reach 1 by themselves. An infinite time would give 0, a value that
    // never moves, so it is expected to jump instead, as is a NaN rate.
    const Case cases[] = {
        {"12 ms at 48 kHz", 0.012, 48000, 1.0 - std::exp(-1.0 / 576.0)},
        {"zero time", 0.0, 48000, 1.0},
        {"below one rounding step", 1e-22, 1.0, 1.0},
        {"NaN rate", 0.012, kNaN, 1.0},
        {"infinite time", kInf, 48000, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(smoothing_coefficient(c.seconds, c.rate), c.expected);
    }
    // The fields are current value, target and coefficient, and a step moves by coefficient *
    // (target - current). The glide below goes from 1 to 1 + 0.25 * (3 - 1) = 1.5.
    OnePoleSmoother jump{0.0, 5.0, 1.0};
    EXPECT_EQ(jump.step(), 5.0);
    OnePoleSmoother glide{1.0, 3.0, 0.25};
    EXPECT_EQ(glide.step(), 1.5);
    OnePoleSmoother to_infinity{1.0, kInf, 0.25};
    EXPECT_EQ(to_infinity.step(), kInf);
    // A NaN current value stays NaN for any coefficient below 1, since a step builds on the old
    // value.
    OnePoleSmoother from_nan{kNaN, 2.0, 0.5};
    EXPECT_TRUE(std::isnan(from_nan.step()));
}

}  // namespace
}  // namespace fx
