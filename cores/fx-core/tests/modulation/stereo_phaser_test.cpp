/*
 * Checks the stereo phaser from the outside through its frames and from the inside through its
 * stage coefficients, tap weights, sweep centres and filter states. Each test overrides some of
 * the sixteen catalogue defaults by index, builds a StereoPhaser and then processes frames,
 * applying new values in between where a transition is under test. The left and right channels
 * each own their stages, bass states and regeneration state, while the tap weights, sweep phase
 * and envelope belong to the whole instance. Much of the coverage concerns transitions: a stage
 * change fades over many frames, whereas switching bass protection off takes effect at once.
 */
#include "fx/modulation/stereo_phaser.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "studio_test_support.hpp"

namespace fx {
namespace {

constexpr float kRate = 48000.0f;

StereoPhaserValues defaults() { return fx_test::catalogue_defaults<16>(GraphNodeKind::StereoPhaser); }

using fx_test::noise;

// Gives the first-order all-pass coefficient for a corner frequency, as an independent reference
// for the stages. It rises steadily with the frequency: -1 at 0 Hz, 0 at 12 kHz (a quarter of the
// rate, where the tangent is 1) and towards +1 near 24 kHz.
double coefficient_at(double hz) {
    const double t = std::tan(std::numbers::pi * hz / kRate);
    return (t - 1.0) / (t + 1.0);
}

TEST(StereoPhaser, StageCornersStayWithinTheBand) {
    StereoPhaserValues v = defaults();
    // At full depth the sweep reaches 2.5 octaves either side of its centre. From 6 kHz that asks
    // for about 33.9 kHz, well past the limit of 0.45 * 48000 = 21.6 kHz, so the upper clamp has
    // to act.
    v[5] = 6000;
    v[8] = 3;
    v[1] = 1;
    v[0] = 5;
    StereoPhaser p = stereo_phaser_new(kRate, v);
    // The coefficients lie between -1 and 1, so each bound starts at the far end and is replaced
    // by the first real value.
    double lowest = 1.0, highest = -1.0;
    for (int n = 0; n < 48000; ++n) {
        stereo_phaser_process(p, 0.1f, 0.1f, 120);
        for (const PhaserChannel* ch : {&p.left, &p.right}) {
            for (const PhaserStage& s : ch->stages) {
                lowest = std::min(lowest, s.coefficient);
                highest = std::max(highest, s.coefficient);
            }
        }
    }
    // The coefficient rises with the corner: the band's edges bound it.
    EXPECT_GE(lowest, coefficient_at(25.0) - 1e-12);
    EXPECT_LE(highest, coefficient_at(0.45 * kRate) + 1e-12);
    EXPECT_NEAR(highest, coefficient_at(0.45 * kRate), 1e-9);  // the top is reached and held
}

TEST(StereoPhaser, ChangingTheStagesCrossfadesThenSnapsToOneTap) {
    StereoPhaserValues v = defaults();
    StereoPhaser p = stereo_phaser_new(kRate, v);
    EXPECT_EQ(p.weights, (std::array<double, 4>{0, 1, 0, 0}));
    v[4] = 3;
    stereo_phaser_apply_params(p, v);
    std::size_t frames = 0;
    // Comparing with exactly 1.0 works only because the fade ends by snapping to its target; the
    // frame limit keeps a fade that never ends from hanging the test.
    while (p.weights[3] != 1.0 && frames < 10000) {
        stereo_phaser_process(p, 0.0f, 0.0f, 120);
        ++frames;
        // The weights must sum to 1 throughout the fade, or the taps' combined level would dip or
        // swell during a stage change.
        ASSERT_NEAR(p.weights[0] + p.weights[1] + p.weights[2] + p.weights[3], 1.0, 1e-9);
    }
    // About 1935 frames is 40 ms at 48 kHz.
    EXPECT_NEAR(static_cast<double>(frames), 1935.0, 2.0);
    EXPECT_EQ(p.weights, (std::array<double, 4>{0, 0, 0, 1}));
}

TEST(StereoPhaser, StageSelectionStaysWithinTheFourTaps) {
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so the value has
    // to be bounded before it becomes an index into the four weights.
    for (double stages : {-2.0, std::numeric_limits<double>::quiet_NaN(), 7.0, 1e30}) {
        SCOPED_TRACE(stages);
        StereoPhaserValues v = defaults();
        v[4] = stages;
        StereoPhaser p = stereo_phaser_new(kRate, v);
        EXPECT_LE(p.selection, 3u);
        stereo_phaser_process(p, 0.5f, 0.5f, 120);
        stereo_phaser_reset(p);
        EXPECT_EQ(p.weights[p.selection], 1.0);
    }
}

TEST(StereoPhaser, CyclesInBeatsFollowTheTempo) {
    struct Case {
        double free_hz, beats, tempo, expected_hz;
    };
    // 4 beats at 120 give 2 / 4 = 0.5 Hz. 0.01 beats count as 0.125, hence 2 / 0.125 = 16. 0.125
    // beats at 600 would be 80 Hz and stop at the cap of 40. 0 beats selects the free rate, and a
    // tempo of 0 is treated as 120.
    for (const Case& c : {Case{0.45, 4, 120, 0.5}, Case{0.45, 0.01, 120, 16}, Case{0.45, 0.125, 600, 40},
                          Case{0.45, 0, 120, 0.45}, Case{0.45, 1, 0, 2}}) {
        SCOPED_TRACE(testing::Message() << c.beats << " beats at " << c.tempo);
        EXPECT_DOUBLE_EQ(phaser_sweep_rate_hz(c.free_hz, c.beats, c.tempo), c.expected_hz);
    }
    StereoPhaserValues v = defaults();
    v[7] = 4;
    StereoPhaser p = stereo_phaser_new(kRate, v);
    stereo_phaser_process(p, 0.0f, 0.0f, 120);
    EXPECT_DOUBLE_EQ(p.lfo_phase, 0.5 / 48000.0);
}

TEST(StereoPhaser, StereoPhase180PutsTheSweepsHalfACycleApart) {
    StereoPhaserValues v = defaults();
    v[9] = 180;
    v[6] = 0;  // a sine sweep
    StereoPhaser p = stereo_phaser_new(kRate, v);
    double largest = 0.0;
    for (int n = 0; n < 48000; ++n) {
        stereo_phaser_process(p, 0.0f, 0.0f, 120);
        // Half a cycle apart, the two centres mirror each other around the
        // sweep centre in octaves.
        const double l = std::log2(p.left.centre_hz / v[5]);
        const double r = std::log2(p.right.centre_hz / v[5]);
        ASSERT_NEAR(l, -r, 1e-9) << "frame " << n;
        largest = std::max(largest, std::fabs(l));
    }
    // The sweep reaches 2.5 octaves at full depth and scales with the depth value; the wider
    // tolerance allows for frames that fall beside the exact peak.
    EXPECT_NEAR(largest, 2.5 * v[1], 1e-3);
}

TEST(StereoPhaser, BassProtectionZeroClearsItsStatesAtOnce) {
    StereoPhaserValues v = defaults();
    v[12] = 300;
    StereoPhaser p = stereo_phaser_new(kRate, v);
    std::uint32_t seed = 2;
    for (int n = 0; n < 2000; ++n) stereo_phaser_process(p, noise(seed), noise(seed), 120);
    // Makes sure there is something to clear; otherwise the zeros expected below would prove
    // nothing.
    EXPECT_NE(p.left.bass_states[0], 0.0f);
    v[12] = 0;
    // No frame is processed between this call and the checks, so the clearing has to happen in the
    // parameter update itself.
    stereo_phaser_apply_params(p, v);
    EXPECT_EQ(p.left.bass_states, (std::array<float, 2>{0, 0}));
    EXPECT_EQ(p.right.bass_states, (std::array<float, 2>{0, 0}));
}

TEST(StereoPhaser, BassProtectionKeepsLowFrequenciesDry) {
    StereoPhaserValues v = defaults();
    v[12] = 800;
    v[3] = 1;
    StereoPhaser p = stereo_phaser_new(kRate, v);
    double error = 0.0, energy = 0.0;
    for (int n = 0; n < 48000; ++n) {
        const auto x = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 20.0 * n / kRate));
        const float y = stereo_phaser_process(p, x, x, 120)[0];
        // The first half second is left out so that the filters' settling does not count as error.
        // The rest holds ten whole cycles of the 20 Hz tone.
        if (n < 24000) continue;
        error += (y - x) * double(y - x);
        energy += double(x) * x;
    }
    // -20 dB means the difference carries less than 1% of the input's energy, even with the mix
    // fully wet.
    EXPECT_LT(10.0 * std::log10(error / energy), -20.0);
}

TEST(StereoPhaser, DryWetZeroReturnsTheInputExactly) {
    // Both settings matter because splitting off the bass and adding it back could leave rounding
    // errors, and the dry output has to match exactly.
    for (double bass : {0.0, 400.0}) {
        SCOPED_TRACE(bass);
        StereoPhaserValues v = defaults();
        v[3] = 0;
        v[12] = bass;
        StereoPhaser p = stereo_phaser_new(kRate, v);
        std::uint32_t seed = 3;
        ASSERT_NO_FATAL_FAILURE(fx_test::expect_passes_input(
            20000, seed, [&](float l, float r) { return stereo_phaser_process(p, l, r, 120); }));
    }
}

TEST(StereoPhaser, ResetMatchesAFreshInstanceWithoutACoefficientGlide) {
    StereoPhaserValues v = defaults();
    v[12] = 200;
    v[14] = 0.5;
    StereoPhaser used = stereo_phaser_new(kRate, v);
    std::uint32_t seed = 4;
    for (int n = 0; n < 20000; ++n) stereo_phaser_process(used, noise(seed), noise(seed), 120);
    v[4] = 0;
    stereo_phaser_apply_params(used, v);  // a tap crossfade left running
    // 100 frames are far fewer than the roughly 1935 a tap crossfade takes, so the reset meets the
    // weights in mid-fade and has to settle them on the selected tap.
    for (int n = 0; n < 100; ++n) stereo_phaser_process(used, noise(seed), noise(seed), 120);
    stereo_phaser_reset(used);
    StereoPhaser fresh = stereo_phaser_new(kRate, v);
    fx_test::expect_same_output(used, fresh, 20000, seed,
                                [](auto& p, float l, float r) { return stereo_phaser_process(p, l, r, 120); });
}

TEST(StereoPhaser, AnImpulseDecaysWithoutSubnormals) {
    StereoPhaserValues v = defaults();
    v[2] = 0.88;
    v[12] = 300;
    StereoPhaser p = stereo_phaser_new(kRate, v);
    const fx_test::ImpulseTail tail = fx_test::impulse_tail(
        10 * 48000, [&](float l, float r) { return stereo_phaser_process(p, l, r, 120); },
        [&] {
            bool subnormal = fx_test::is_subnormal(p.envelope);
            for (const PhaserChannel* ch : {&p.left, &p.right}) {
                subnormal = subnormal || fx_test::is_subnormal(ch->regeneration_state) ||
                            fx_test::is_subnormal(ch->bass_states[0]) || fx_test::is_subnormal(ch->bass_states[1]);
                for (const PhaserStage& s : ch->stages) subnormal = subnormal || fx_test::is_subnormal(s.state);
            }
            return subnormal;
        });
    EXPECT_FALSE(tail.subnormal);
    // The tail has to end in exact zero; an output that merely keeps shrinking would fail.
    EXPECT_EQ(tail.last[0], 0.0f);
}

TEST(StereoPhaser, AllocatesLocksAndCallsNothingWhileRunning) {
    StereoPhaser p = stereo_phaser_new(kRate, defaults());
    StereoPhaserValues moving = defaults();
    float sink = 0.0f;
    std::uint32_t seed = 5;
    fx_test::expect_real_time([&] {
        for (int n = 0; n < 100000; ++n) {
            // The stage count changes every 9000 frames, long enough for each crossfade to finish,
            // and bass protection toggles every 20000, so both the fading and the clearing paths
            // run under the check.
            moving[4] = (n / 9000) % 4;
            moving[8] = (n % 300) / 100.0;
            moving[11] = 180 + n % 10000;
            moving[12] = (n / 20000) % 2 == 0 ? 0 : 300;
            moving[15] = 25 + n % 800;
            stereo_phaser_apply_params(p, moving);
            const auto y = stereo_phaser_process(p, noise(seed), noise(seed), 100 + n % 50);
            sink += y[0] + y[1];
        }
        stereo_phaser_reset(p);
    });
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx
