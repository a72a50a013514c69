/*
 * Drives the tremolo and auto-pan forms of one stereo modulator through its free functions and
 * checks the gains, phase and oscillator shape they yield. Each test takes the seven catalogue
 * defaults, overrides values by index where needed, and builds a StereoMotion. Frames are then fed
 * one at a time with the tempo as the last argument. A constant input of 1 turns each output into
 * the gain itself, which is how the depth and balance tests read it. The phase lives in the
 * instance and advances while frames are processed, so two instances match only from the same
 * starting state.
 */
#include "fx/modulation/stereo_motion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "studio_test_support.hpp"

namespace fx {
namespace {

constexpr float kRate = 48000.0f;

StereoMotionValues tremolo_defaults() { return fx_test::catalogue_defaults<7>(GraphNodeKind::StereoMotionTremolo); }
StereoMotionValues auto_pan_defaults() { return fx_test::catalogue_defaults<7>(GraphNodeKind::StereoMotionAutoPan); }

using fx_test::noise;

TEST(StereoMotion, FullTremoloDepthSwingsEachGainBetweenZeroAndOne) {
    StereoMotionValues v = tremolo_defaults();
    v[1] = 1;
    v[4] = 180;
    StereoMotion m = new_stereo_motion(kRate, StereoMotionForm::Tremolo, v);
    // Each bound starts at the opposite extreme, so a gain that never moves cannot pass the two
    // checks after the loop.
    float lowest = 1.0f, highest = 0.0f;
    for (int n = 0; n < 48000; ++n) {
        const auto y = process_stereo_motion_frame(m, 1.0f, 1.0f, 120);
        lowest = std::min(lowest, y[0]);
        highest = std::max(highest, y[0]);
        // Half a cycle apart the right gain mirrors the left one.
        ASSERT_NEAR(y[0] + y[1], 1.0f, 1e-6f) << "frame " << n;
    }
    EXPECT_NEAR(lowest, 0.0f, 1e-6f);
    EXPECT_NEAR(highest, 1.0f, 1e-6f);
}

TEST(StereoMotion, TremoloWithoutDepthLeavesTheSignal) {
    StereoMotionValues v = tremolo_defaults();
    v[1] = 0;
    StereoMotion m = new_stereo_motion(kRate, StereoMotionForm::Tremolo, v);
    std::uint32_t seed = 1;
    fx_test::expect_passes_input(10000, seed,
                                 [&](float l, float r) { return process_stereo_motion_frame(m, l, r, 120); });
}

TEST(StereoMotion, AutoPanGainsFollowTheBalance) {
    struct Case {
        double balance;
        float left, right;
    };
    // Each pair keeps the same total power: 1 + 1 = 2 in the centre and 0 + 2 = 2 at either end,
    // where the open side gets sqrt(2).
    for (const Case& c : {Case{0, 1, 1}, Case{1, 0, static_cast<float>(std::sqrt(2.0))},
                          Case{-1, static_cast<float>(std::sqrt(2.0)), 0}}) {
        SCOPED_TRACE(c.balance);
        StereoMotionValues v = auto_pan_defaults();
        // Without depth the pan stands still and the balance alone sets the gains. Exact equality
        // from the first frame also rules out a fade towards them.
        v[1] = 0;
        v[4] = c.balance;
        StereoMotion m = new_stereo_motion(kRate, StereoMotionForm::AutoPan, v);
        for (int n = 0; n < 1000; ++n) {
            ASSERT_EQ(process_stereo_motion_frame(m, 1.0f, 1.0f, 120), (std::array<float, 2>{c.left, c.right}));
        }
    }
}

TEST(StereoMotion, CyclesInBeatsFollowTheTempoUpToThirtyHertz) {
    struct Case {
        double free_hz, beats, tempo, expected;
    };
    // One beat at 120 lasts half a second, giving 2 Hz. 0.1 beats at 600 would be 100 Hz and is
    // capped at 30, 8 beats at 1 would be about 0.002 Hz and is raised to 0.02, and 0 beats
    // selects the free rate.
    for (const Case& c :
         {Case{3.8, 1, 120, 2}, Case{3.8, 0.1, 600, 30}, Case{3.8, 8, 1, 0.02}, Case{3.8, 0, 120, 3.8}}) {
        SCOPED_TRACE(testing::Message() << c.beats << " beats at " << c.tempo);
        EXPECT_DOUBLE_EQ(stereo_motion_rate_hz(c.free_hz, c.beats, c.tempo), c.expected);
    }
    StereoMotionValues v = tremolo_defaults();
    v[6] = 1;
    StereoMotion m = new_stereo_motion(kRate, StereoMotionForm::Tremolo, v);
    // The phase starts at 0, so one frame leaves exactly one step of 2 Hz / 48000, even with
    // silent input.
    process_stereo_motion_frame(m, 0.0f, 0.0f, 120);
    EXPECT_DOUBLE_EQ(m.phase, 2.0 / 48000.0);
}

TEST(StereoMotion, SymmetrySetsTheShareOfTheCycleBetweenTheExtremes) {
    struct Case {
        double symmetry;
    };
    for (const Case& c : {Case{0.1}, Case{0.5}, Case{0.9}}) {
        SCOPED_TRACE(c.symmetry);
        // The oscillator runs from +1 at phase 0 to -1 at the symmetry point
        // and back to +1 at the cycle's end.
        EXPECT_DOUBLE_EQ(stereo_motion_oscillator(0.0, c.symmetry, 0.0), 1.0);
        EXPECT_NEAR(stereo_motion_oscillator(c.symmetry, c.symmetry, 0.0), -1.0, 1e-12);
        EXPECT_NEAR(stereo_motion_oscillator(0.5 * c.symmetry, c.symmetry, 0.0), 0.0, 1e-12);
        // This is the midpoint of the rising part, which runs from the symmetry point to 1: for
        // 0.1 it lies at 0.55.
        EXPECT_NEAR(stereo_motion_oscillator(0.5 + 0.5 * c.symmetry, c.symmetry, 0.0), 0.0, 1e-12);
    }
    // The squarer shape keeps the extremes.
    EXPECT_DOUBLE_EQ(stereo_motion_oscillator(0.0, 0.5, 1.0), 1.0);
    // Phase 0.2 is 0.4 of the way through the falling half, where the cosine is about 0.309. The
    // shaper 7c / (1 + 6c) lifts that to about 0.758 and still maps 1 to 1.
    EXPECT_NEAR(stereo_motion_oscillator(0.2, 0.5, 1.0),
                7 * std::cos(0.4 * std::numbers::pi) / (1 + 6 * std::cos(0.4 * std::numbers::pi)), 1e-12);
}

TEST(StereoMotion, DryWetZeroReturnsTheInputAndResetRestartsThePhase) {
    for (StereoMotionForm form : {StereoMotionForm::Tremolo, StereoMotionForm::AutoPan}) {
        StereoMotionValues v = form == StereoMotionForm::Tremolo ? tremolo_defaults() : auto_pan_defaults();
        v[5] = 0;
        StereoMotion m = new_stereo_motion(kRate, form, v);
        std::uint32_t seed = 2;
        // A fatal failure inside a helper only leaves the helper; this wrapper makes it end the
        // test as well.
        ASSERT_NO_FATAL_FAILURE(fx_test::expect_passes_input(
            10000, seed, [&](float l, float r) { return process_stereo_motion_frame(m, l, r, 120); }));
        EXPECT_GT(m.phase, 0.0);  // the phase runs on while dry
        v[5] = 1;
        apply_stereo_motion_parameters(m, v);
        // The reset comes after the wet value is restored, so both instances hold the same values
        // and differ only if the reset leaves old state behind.
        reset_stereo_motion(m);
        StereoMotion fresh = new_stereo_motion(kRate, form, v);
        ASSERT_NO_FATAL_FAILURE(fx_test::expect_same_output(m, fresh, 10000, seed, [](auto& p, float l, float r) {
            return process_stereo_motion_frame(p, l, r, 120);
        }));
    }
}

TEST(StereoMotion, AnImpulseLeavesNoSubnormalOutput) {
    StereoMotion m = new_stereo_motion(kRate, StereoMotionForm::AutoPan, auto_pan_defaults());
    for (int n = 0; n < 48000; ++n) {
        // 1e-39 is itself below the smallest normal float (about 1.2e-38), so passing the input
        // straight through would already fail.
        const auto y = process_stereo_motion_frame(m, n == 0 ? 1.0f : 1e-39f, 0.0f, 120);
        ASSERT_FALSE(fx_test::is_subnormal(y[0]) || fx_test::is_subnormal(y[1]));
    }
}

TEST(StereoMotion, AllocatesLocksAndCallsNothingWhileRunning) {
    StereoMotion a = new_stereo_motion(kRate, StereoMotionForm::Tremolo, tremolo_defaults());
    StereoMotion b = new_stereo_motion(kRate, StereoMotionForm::AutoPan, auto_pan_defaults());
    StereoMotionValues moving = tremolo_defaults();
    float sink = 0.0f;
    std::uint32_t seed = 3;
    // Both instances are built outside the lambda, so only the parameter updates, the processing
    // and the reset run under the real-time check.
    fx_test::expect_real_time([&] {
        for (int n = 0; n < 100000; ++n) {
            moving[3] = 0.1 + (n % 80) / 100.0;
            moving[6] = (n / 25000) * 0.5;
            apply_stereo_motion_parameters(a, moving);
            const auto y = process_stereo_motion_frame(a, noise(seed), noise(seed), 120);
            const auto z = process_stereo_motion_frame(b, noise(seed), noise(seed), 120);
            sink += y[0] + z[1];
        }
        reset_stereo_motion(a);
    });
    // A NaN or infinity in any summed output would persist in the sum, so one check at the end
    // covers the whole run.
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx
