/*
 * Checks the flanger against exact or closely bounded results at 48 kHz. Settings travel as an
 * array of eight numbers: a test starts from the catalogue defaults, changes entries by index, and
 * either builds an instance or hands the array to flanger_apply_params. flanger_process then turns
 * one stereo frame into another, while flanger_begin_frame exposes the sweep depth and LFO values
 * for direct checks.
 */
#include "fx/modulation/flanger.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "studio_test_support.hpp"

namespace fx {
namespace {

constexpr double kRate = 48000.0;

FlangerValues defaults() { return fx_test::catalogue_defaults<8>(GraphNodeKind::Flanger); }

Flanger make(const FlangerValues& v) { return flanger_new(*delay_line_layout(kFlangerMaximumMs, kRate), v); }

using fx_test::noise;

TEST(Flanger, BuildsFromTheCatalogueDefaultsOverItsLayout) {
    const Flanger f = make(defaults());
    // 20 ms at 48 samples a millisecond plus 3 gives 963. The sine of 1 below means the default
    // right-channel offset is 90 degrees.
    EXPECT_EQ(f.left.length(), 20u * 48 + 3);
    EXPECT_DOUBLE_EQ(f.right_phase_sin, 1.0);
    EXPECT_THROW(flanger_new(DelayLineLayout{}, defaults()), std::logic_error);
}

TEST(Flanger, DepthIsLimitedToTheBaseDelayLessTwoSamples) {
    struct Case {
        double base_ms, depth_ms, depth_samples;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The limit is base x 48 - 2 samples. A 3.8 ms base allows 180.4, so 139.2 passes unchanged; 1
    // ms allows 46 and 0.4 ms allows 17.2, which cut the depth. A NaN depth ends at the limit too,
    // 96 - 2 = 94.
    for (const Case& c : {Case{3.8, 2.9, 2.9 * 48}, Case{1.0, 8.0, 46.0}, Case{0.4, 1.0, 17.2}, Case{2.0, nan, 94.0}}) {
        SCOPED_TRACE(testing::Message() << c.base_ms << " ms base, " << c.depth_ms << " ms depth");
        FlangerValues v = defaults();
        v[1] = c.base_ms;
        v[2] = c.depth_ms;
        Flanger f = make(v);
        EXPECT_NEAR(flanger_begin_frame(f).depth, c.depth_samples, 1e-9);
    }
}

TEST(Flanger, InvertingNegatesTheWetSignalExactly) {
    FlangerValues v = defaults();
    v[3] = 0;
    // Fully wet, because a dry part would keep its sign and break the exact negation.
    v[7] = 1;
    Flanger plain = make(v);
    v[6] = 1;
    Flanger inverted = make(v);
    std::uint32_t seed = 3;
    bool heard = false;
    for (int n = 0; n < 20000; ++n) {
        // The samples are drawn once and shared, so both instances hear the same frame.
        const float l = noise(seed), r = noise(seed);
        const auto a = flanger_process(plain, l, r);
        const auto b = flanger_process(inverted, l, r);
        ASSERT_EQ(b[0], -a[0]) << "frame " << n;
        ASSERT_EQ(b[1], -a[1]) << "frame " << n;
        // Two silent outputs would also pass the comparisons, since 0 equals -0, so at least one
        // non-zero sample is required.
        heard = heard || a[0] != 0.0f;
    }
    EXPECT_TRUE(heard);
}

TEST(Flanger, RightPhaseSetsHowTheChannelsSweep) {
    struct Case {
        double degrees;
        double sign;  // the right LFO as a multiple of the left one
    };
    for (const Case& c : {Case{0, 1}, Case{180, -1}}) {
        SCOPED_TRACE(c.degrees);
        FlangerValues v = defaults();
        v[5] = c.degrees;
        Flanger f = make(v);
        for (int n = 0; n < 48000; ++n) {
            const FlangerFrame frame = flanger_begin_frame(f);
            ASSERT_NEAR(frame.lfo[1], c.sign * frame.lfo[0], 1e-12) << "frame " << n;
        }
    }
    // With no phase offset and the same input on both sides, the channels must agree to the last
    // bit.
    FlangerValues v = defaults();
    v[5] = 0;
    Flanger together = make(v);
    std::uint32_t seed = 4;
    for (int n = 0; n < 10000; ++n) {
        const float x = noise(seed);
        const auto y = flanger_process(together, x, x);
        ASSERT_EQ(y[0], y[1]) << "frame " << n;
    }
}

TEST(Flanger, ParameterStepDerivesOnlyWhatChanged) {
    FlangerValues v = defaults();
    Flanger f = make(v);
    f.feedback_coefficient = 0.125f;  // a marker: recomputing would overwrite it
    v[5] = 0;
    flanger_apply_params(f, v);
    EXPECT_EQ(f.right_phase_sin, 0.0);
    EXPECT_EQ(f.right_phase_cos, 1.0);
    EXPECT_EQ(f.feedback_coefficient, 0.125f);
    // Now the coefficient's own setting changes and the marker must go. For 3000 Hz, y = 1 - cos(2
    // pi x 3000 / 48000) = 0.0761, and sqrt((y + 2) y) - y gives about 0.321. Writing y as 2 s s
    // avoids subtracting two nearly equal numbers at low frequencies.
    v[4] = 3000;
    flanger_apply_params(f, v);
    const double s = std::sin(std::numbers::pi * 3000 / kRate), y = 2 * s * s;
    EXPECT_FLOAT_EQ(f.feedback_coefficient, static_cast<float>(std::sqrt((y + 2) * y) - y));
}

TEST(Flanger, DryWetZeroReturnsTheInputExactly) {
    FlangerValues v = defaults();
    v[7] = 0;
    Flanger f = make(v);
    std::uint32_t seed = 5;
    fx_test::expect_passes_input(20000, seed, [&](float l, float r) { return flanger_process(f, l, r); });
}

TEST(Flanger, ResetMatchesAFreshInstance) {
    FlangerValues v = defaults();
    v[3] = -0.9;
    Flanger used = make(v);
    std::uint32_t seed = 6;
    for (int n = 0; n < 20000; ++n) flanger_process(used, noise(seed), noise(seed));
    // Reset has to clear the audio history but keep the settings, because the fresh instance is
    // built from the same array.
    flanger_reset(used);
    Flanger fresh = make(v);
    fx_test::expect_same_output(used, fresh, 20000, seed,
                                [](auto& p, float l, float r) { return flanger_process(p, l, r); });
}

TEST(Flanger, AnImpulseDecaysWithoutSubnormals) {
    FlangerValues v = defaults();
    // Strong feedback makes the tail long, so ten seconds are run for it to reach exact zero.
    v[3] = 0.95;
    Flanger f = make(v);
    const fx_test::ImpulseTail tail = fx_test::impulse_tail(
        10 * 48000, [&](float l, float r) { return flanger_process(f, l, r); },
        [&] { return fx_test::is_subnormal(f.feedback_states[0]) || fx_test::is_subnormal(f.left.back(1)); });
    EXPECT_FALSE(tail.subnormal);
    EXPECT_EQ(tail.last[0], 0.0f);
}

TEST(Flanger, AllocatesLocksAndCallsNothingWhileRunning) {
    Flanger f = make(defaults());
    FlangerValues moving = defaults();
    float sink = 0.0f;
    std::uint32_t seed = 9;
    fx_test::expect_real_time([&] {
        for (int n = 0; n < 100000; ++n) {
            // These entries move on each frame, so the parameter step recomputes its derived
            // values throughout: v[4] covers 200 to 20199, v[5] 0 to 179 and v[1] 0.4 to 10.3.
            moving[4] = 200 + n % 20000;
            moving[5] = n % 180;
            moving[1] = 0.4 + (n % 100) / 10.0;
            flanger_apply_params(f, moving);
            const auto y = flanger_process(f, noise(seed), noise(seed));
            sink += y[0] + y[1];
        }
        flanger_reset(f);
    });
    // A NaN or infinity in one frame would stay in the running sum, so a single check covers the
    // whole run.
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx
