/*
 * Checks the harmonic tremolo's tempo lock, gains, pick protection and reset at 48 kHz. Settings
 * are an array of 17 numbers, and entry 4 changes meaning on the way in: new_harmonic_tremolo
 * takes a division index and stores beats, while apply_harmonic_tremolo_parameters takes beats
 * directly. harmonic_tremolo_frame is given the tempo along with the samples and advances the
 * oscillator, the detector and the crossover together. Tests read those states from the instance
 * as well as the audio.
 */
#include "fx/modulation/harmonic_tremolo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "studio_test_support.hpp"

namespace fx {
namespace {

constexpr float kRate = 48000.0f;

// Entry 4 holds a division index here, so the array fits the constructor; put beats there before
// handing it to the parameter step.
HarmonicTremoloValues defaults() { return fx_test::catalogue_defaults<17>(GraphNodeKind::HarmonicTremolo); }

using fx_test::noise;

float tone(int n, double hz, double amplitude) {
    return static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * n / kRate));
}

TEST(HarmonicTremolo, ConstructionTurnsTheDivisionIndexIntoBeats) {
    struct Case {
        double index, beats;
    };
    // Index 0 means no division, hence 0 beats and a free-running rate. The window of 384 frames
    // is 8 ms at 48 kHz, and the counter starts at that same value.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 0.75}, Case{3, 2.0 / 3.0}, Case{7, 0.25}}) {
        SCOPED_TRACE(c.index);
        HarmonicTremoloValues v = defaults();
        v[4] = c.index;
        const HarmonicTremolo t = new_harmonic_tremolo(kRate, v);
        EXPECT_EQ(t.applied[4], c.beats);
        EXPECT_EQ(t.window, 384u);
        EXPECT_EQ(t.frame_counter, 384u);
    }
    // Out-of-range and fractional indexes are refused, not rounded to a neighbour.
    for (double bad : {-1.0, 8.0, 1.5}) {
        SCOPED_TRACE(bad);
        HarmonicTremoloValues v = defaults();
        v[4] = bad;
        EXPECT_THROW(new_harmonic_tremolo(kRate, v), std::logic_error);
    }
}

TEST(HarmonicTremolo, NoDepthAndNoTrimsReturnTheInput) {
    HarmonicTremoloValues v = defaults();
    // Both depths are 0 and the output is fully wet, so the signal still runs through the band
    // split. The bands must add up to the input again; the tolerance covers their rounding.
    v[1] = v[2] = 0;
    v[3] = 1;
    HarmonicTremolo t = new_harmonic_tremolo(kRate, v);
    std::uint32_t seed = 1;
    for (int n = 0; n < 20000; ++n) {
        const float l = noise(seed), r = noise(seed);
        const auto y = harmonic_tremolo_frame(t, l, r, 120);
        ASSERT_NEAR(y[0], l, 1e-6f) << "frame " << n;
        ASSERT_NEAR(y[1], r, 1e-6f) << "frame " << n;
    }
}

TEST(HarmonicTremolo, ADivisionLocksTheRateToTheTempo) {
    struct Case {
        double beats, rate_hz, tempo, expected_hz;
    };
    // The locked rate is tempo / 60 / beats: 120 at 1 beat gives 2 Hz whatever v[0] says, and 0
    // beats leaves v[0] in charge. Tempo 1000 at half a beat would be 33.3 Hz but comes out as 16.
    // Tempo 10 acts as 20, since 20 / 60 / 0.25 = 1.333 Hz.
    for (const Case& c : {Case{1, 4, 120, 2}, Case{1, 9, 120, 2}, Case{0, 9, 120, 9}, Case{0.5, 4, 1000, 16},
                          Case{0.25, 4, 10, 1.0 / 0.75}}) {
        SCOPED_TRACE(testing::Message() << c.beats << " beats, " << c.rate_hz << " Hz, tempo " << c.tempo);
        HarmonicTremoloValues v = defaults();
        v[0] = c.rate_hz;
        HarmonicTremolo t = new_harmonic_tremolo(kRate, v);
        // Set after construction, because the constructor would read this number as an index.
        v[4] = c.beats;
        apply_harmonic_tremolo_parameters(t, v);
        harmonic_tremolo_frame(t, 0.0f, 0.0f, c.tempo);
        // One frame from phase 0 leaves exactly one step in the phase, which shows the rate in
        // cycles per sample.
        EXPECT_DOUBLE_EQ(t.phase, c.expected_hz / 48000.0);
    }
}

TEST(HarmonicTremolo, NoPhaseOffsetsMoveAllFourGainsTogether) {
    HarmonicTremoloValues v = defaults();
    v[8] = v[9] = 0;
    HarmonicTremolo t = new_harmonic_tremolo(kRate, v);
    for (int n = 0; n < 24000; ++n) {
        harmonic_tremolo_frame(t, 0.1f, 0.1f, 120);
        const auto& s = t.smoothed;
        // Exact equality is fair here: with both offsets at 0 the four gains go through the same
        // arithmetic.
        ASSERT_TRUE(s[0] == s[1] && s[1] == s[2] && s[2] == s[3]) << "frame " << n;
    }
}

TEST(HarmonicTremolo, ALoudPickWithProtectionRemovesTheModulation) {
    struct Case {
        double protection;
        bool modulated_during_pick;
    };
    for (const Case& c : {Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.protection);
        HarmonicTremoloValues v = defaults();
        v[1] = v[2] = 1;  // full depth
        v[7] = 0;         // no optical smoothing
        v[14] = c.protection;
        HarmonicTremolo t = new_harmonic_tremolo(kRate, v);
        // At 4 Hz the low band's gain is 0 a quarter of a second in
        // (oscillator at -1); a loud 200 Hz pick starts there.
        double deviation = 0.0, level = 0.0;
        for (int n = 0; n < 6240; ++n) {
            // Frame 6000 is half of the 12000-frame cycle that 4 Hz gives. It is also 25 whole
            // periods of 200 Hz, so the level jumps at a zero crossing and the pick starts without
            // a click.
            const float x = n >= 6000 ? tone(n, 200, 0.8) : tone(n, 200, 0.001);
            const float y = harmonic_tremolo_frame(t, x, x, 120)[0];
            // The first 48 frames, 1 ms, are left out to give the detector time to react. The
            // remaining 192 still contain both crests of the 240-frame period, so level reaches
            // 0.8.
            if (n < 6048) continue;
            deviation = std::max(deviation, double(std::fabs(y - x)));
            level = std::max(level, double(std::fabs(x)));
        }
        // Without protection the output must miss the input by more than 0.4; with it, by less
        // than 0.04.
        EXPECT_EQ(deviation > 0.5 * level, c.modulated_during_pick);
        if (c.protection == 1) {
            EXPECT_LT(deviation, 0.05 * level);
            EXPECT_GT(t.held, 0.9);
        }
        // Quiet again: the held amount recovers and the modulation returns.
        for (int n = 0; n < 24000; ++n) harmonic_tremolo_frame(t, tone(n, 200, 0.001), 0.0f, 120);
        EXPECT_LT(t.held, 0.01);
    }
}

TEST(HarmonicTremolo, MixZeroReturnsTheInputExactly) {
    HarmonicTremoloValues v = defaults();
    v[3] = 0;
    // This setting must have no effect on the output while v[3] is 0.
    v[11] = 6;
    HarmonicTremolo t = new_harmonic_tremolo(kRate, v);
    std::uint32_t seed = 2;
    fx_test::expect_passes_input(20000, seed, [&](float l, float r) { return harmonic_tremolo_frame(t, l, r, 120); });
}

TEST(HarmonicTremolo, ResetMatchesAFreshInstance) {
    HarmonicTremoloValues v = defaults();
    v[14] = 0.7;
    v[9] = 90;
    HarmonicTremolo used = new_harmonic_tremolo(kRate, v);
    std::uint32_t seed = 3;
    for (int n = 0; n < 20000; ++n) harmonic_tremolo_frame(used, noise(seed), noise(seed), 120);
    reset_harmonic_tremolo(used);
    HarmonicTremolo fresh = new_harmonic_tremolo(kRate, v);
    // The helper's fatal failures end the helper, not this test, so the wrapper stops here before
    // the counters are compared.
    ASSERT_NO_FATAL_FAILURE(fx_test::expect_same_output(
        used, fresh, 20000, seed, [](auto& p, float l, float r) { return harmonic_tremolo_frame(p, l, r, 120); }));
    EXPECT_EQ(used.frame_counter, fresh.frame_counter);
}

TEST(HarmonicTremolo, AnImpulseDecaysWithoutSubnormals) {
    HarmonicTremoloValues v = defaults();
    v[14] = 1;
    HarmonicTremolo t = new_harmonic_tremolo(kRate, v);
    const fx_test::ImpulseTail tail = fx_test::impulse_tail(
        5 * 48000, [&](float l, float r) { return harmonic_tremolo_frame(t, l, r, 120); },
        [&] {
            bool subnormal = false;
            // These states decay towards zero once the impulse has passed, which is where
            // subnormal numbers would appear and slow the processor.
            for (double s : {t.peak, t.slow, t.held, t.crossover_states[0], t.crossover_states[1]}) {
                subnormal = subnormal || fx_test::is_subnormal(s);
            }
            return subnormal;
        });
    EXPECT_FALSE(tail.subnormal);
    EXPECT_EQ(tail.last[0], 0.0f);
}

TEST(HarmonicTremolo, AllocatesLocksAndCallsNothingWhileRunning) {
    HarmonicTremolo t = new_harmonic_tremolo(kRate, defaults());
    HarmonicTremoloValues moving = defaults();
    float sink = 0.0f;
    std::uint32_t seed = 4;
    fx_test::expect_real_time([&] {
        for (int n = 0; n < 100000; ++n) {
            // Integer division makes this step through 0, 0.25, 0.5, 0.75 and 1 beats, one for
            // each 20000 frames. Beats are right here, as the array goes to the parameter step.
            moving[4] = (n / 20000) * 0.25;
            moving[7] = n % 50;
            moving[10] = 120 + n % 3000;
            moving[12] = (n % 24) - 12;
            moving[16] = 12 + n % 200;
            apply_harmonic_tremolo_parameters(t, moving);
            const auto y = harmonic_tremolo_frame(t, noise(seed), noise(seed), 120);
            sink += y[0] + y[1];
        }
        reset_harmonic_tremolo(t);
    });
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx
