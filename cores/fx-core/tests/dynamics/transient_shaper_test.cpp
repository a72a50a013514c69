/*
 * Tests the stereo transient shaper, which raises or lowers onsets and decays by comparing a fast
 * and a slow envelope of each channel. An instance is built from an 8-value settings array and
 * then fed one frame at a time, with envelope and low-cut state carried between frames. Repeating
 * plucks supply onsets and decays at known frames, while steady tones and DC supply levels at
 * which the gain should rest at unity. Settings are changed by array index, so the parameter order
 * matters.
 */
#include "fx/dynamics/transient_shaper.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "filters/sine_response.hpp"
#include "studio_test_support.hpp"

namespace fx {
namespace {

constexpr float kRate = 48000.0f;

TransientShaperValues defaults() { return fx_test::catalogue_defaults<8>(GraphNodeKind::TransientShaper); }

double tone(int n, double hz, double amplitude) {
    return amplitude * std::sin(2.0 * std::numbers::pi * hz * n / kRate);
}

// Plucks: a 1 kHz tone that starts sharply every 0.25 s and decays over 80 ms.
float pluck(int n) { return float(tone(n, 1000, 0.5) * std::exp(-(n % 12000) / (0.08 * kRate))); }

TEST(TransientShaper, UnchangedValuesComputeNothingAgain) {
    const TransientShaperValues values = defaults();
    TransientShaper t = new_transient_shaper(kRate, values);
    // The low cut is off by default, and off is stored as a coefficient of exactly 0.
    EXPECT_EQ(t.low_cut_coefficient, 0.0f);
    t.fast_coefficient = 0.5f;  // markers: recomputing would overwrite them
    t.output_gain = 0.25f;
    apply_transient_shaper_parameters(t, values);
    EXPECT_EQ(t.fast_coefficient, 0.5f);
    EXPECT_EQ(t.output_gain, 0.25f);
    TransientShaperValues changed = values;
    // Index 5 is the low-cut frequency in Hz. At 100 Hz the one-pole coefficient is 1 -
    // exp(-0.01309), about 0.0130, and the two markers must survive the change.
    changed[5] = 100;
    apply_transient_shaper_parameters(t, changed);
    EXPECT_NEAR(t.low_cut_coefficient, 1.0 - std::exp(-2.0 * std::numbers::pi * 100 / 48000), 1e-7);
    EXPECT_EQ(t.fast_coefficient, 0.5f);
    EXPECT_EQ(t.output_gain, 0.25f);
}

TEST(TransientShaper, AllocatesLocksAndCallsNothingWhileRunning) {
    TransientShaper t = new_transient_shaper(kRate, defaults());
    TransientShaperValues moving = defaults();
    float sink = 0.0f;
    fx_test::expect_real_time([&] {
        for (int n = 0; n < 100000; ++n) {
            // The attack amount steps through -18 to 18 dB and the low cut through 0 to 2999 Hz,
            // so the low cut is also switched off and on again while running.
            moving[0] = (n % 37) - 18.0;
            moving[5] = n % 3000;
            apply_transient_shaper_parameters(t, moving);
            // The right channel runs 500 frames ahead, so the onsets of the two channels fall at
            // different times.
            const auto out = process_transient_shaper_frame(t, pluck(n), pluck(n + 500));
            sink += out[0] + out[1];
        }
        reset_transient_shaper(t);
    });
    EXPECT_TRUE(std::isfinite(sink));
}

TEST(TransientShaper, ResetMatchesAFreshInstance) {
    TransientShaperValues v = defaults();
    // Turns the low cut on, so that its state is in use and the reset has to clear it along with
    // the envelopes.
    v[5] = 200;
    TransientShaper used = new_transient_shaper(kRate, v);
    for (int n = 0; n < 5000; ++n) process_transient_shaper_frame(used, pluck(n), pluck(n + 300));
    reset_transient_shaper(used);
    TransientShaper fresh = new_transient_shaper(kRate, v);
    // Plucks restart every 12000 frames, so 15000 frames take in a second onset and compare the
    // instances through both a decay and a new attack.
    for (int n = 0; n < 15000; ++n) {
        const auto a = process_transient_shaper_frame(used, pluck(n), -pluck(n));
        const auto b = process_transient_shaper_frame(fresh, pluck(n), -pluck(n));
        ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof a), 0) << "frame " << n;
    }
}

TEST(TransientShaper, ImpulseDecaysToExactSilence) {
    TransientShaperValues v = defaults();
    TransientShaper t = new_transient_shaper(kRate, v);
    bool subnormal = false;
    std::array<float, 2> out{};
    // One impulse frame and then 480000 silent ones, so the last output lies exactly 10 s after
    // the impulse.
    for (int n = 0; n < 10 * 48000 + 1; ++n) {
        const float x = n == 0 ? 1.0f : 0.0f;
        out = process_transient_shaper_frame(t, x, x);
        subnormal = subnormal || fx_test::is_subnormal(out[0]) || fx_test::is_subnormal(out[1]);
        for (const TransientChannel& ch : t.channels) {
            // Both envelopes and the low-cut state are checked on every frame, since a subnormal
            // value may last only briefly on the way to zero.
            for (float s : {ch.low_cut_state, ch.fast, ch.slow}) subnormal = subnormal || fx_test::is_subnormal(s);
        }
    }
    EXPECT_FALSE(subnormal);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
}

TEST(TransientShaper, DryReturnsTheInput) {
    TransientShaperValues v = defaults();
    // The strongest attack boost makes any trace of the processed signal in the dry output show
    // up.
    v[0] = 18;
    v[7] = 0;
    TransientShaper t = new_transient_shaper(kRate, v);
    for (int n = 0; n < 15000; ++n) {
        const std::array x{pluck(n), pluck(n + 77)};
        // Compares both samples exactly: with the wet amount at 0 the input must come back without
        // rounding.
        ASSERT_EQ(process_transient_shaper_frame(t, x[0], x[1]), x) << "frame " << n;
    }
}

TEST(TransientShaper, SteadyLevelsGiveUnityGain) {
    TransientShaperValues v = defaults();
    // Attack and sustain pull in opposite directions at full strength, so any lasting gap between
    // the two envelopes would move the gain away from unity, whichever one is higher.
    v[0] = 18;
    v[1] = -18;
    TransientShaper t = new_transient_shaper(kRate, v);
    // Silence after a settled DC level: both envelopes fall together to 0.
    std::array<float, 2> out{};
    for (int n = 0; n < 48000; ++n) out = process_transient_shaper_frame(t, 0.5f, 0.5f);
    EXPECT_NEAR(out[0], 0.5f, 1e-4f);
    // A settled tone: the envelopes' ripple leaves the gain near unity.
    TransientShaper toned = new_transient_shaper(kRate, v);
    // The probe lets 12000 frames pass before it measures, so the tone's own onset does not count.
    const fx::testing::SineProbe probe(2000);
    EXPECT_NEAR(probe.gain_db([&](double x) { return process_transient_shaper_frame(toned, float(x), float(x))[0]; }),
                0.0, 0.5);
}

// The largest gain in dB over frames [begin, end) of the plucks, and the
// output's energy there relative to the input's.
struct Shape {
    // Taken from sample-by-sample ratios, so it shows a brief boost that the energy over the whole
    // range would average away.
    double peak_gain_db;
    double energy_db;
};

Shape shape(const TransientShaperValues& v, int begin, int end) {
    TransientShaper t = new_transient_shaper(kRate, v);
    double peak = 0.0, in_energy = 0.0, out_energy = 0.0;
    // Runs from frame 0 even when measuring starts later, because the envelopes at `begin` depend
    // on the onset before it.
    for (int n = 0; n < end; ++n) {
        const float x = pluck(n);
        const float y = process_transient_shaper_frame(t, x, x)[0];
        if (n < begin) continue;
        // Near a zero crossing the ratio is mostly rounding, so those samples count only towards
        // the energies.
        if (std::fabs(x) > 1e-3f) peak = std::max(peak, std::fabs(double(y) / x));
        in_energy += double(x) * x;
        out_energy += double(y) * y;
    }
    // Amplitude ratios take 20 * log10 and energy ratios 10 * log10, so both results are on the
    // same dB scale.
    return {20.0 * std::log10(peak), 10.0 * std::log10(out_energy / in_energy)};
}

TEST(TransientShaper, AttackLiftsTheOnsetAndSustainCutsTheDecay) {
    TransientShaperValues attack = defaults();
    attack[0] = 18;
    const Shape onset = shape(attack, 0, 96);  // the first 2 ms
    EXPECT_GT(onset.peak_gain_db, 12.0);
    // The boost must come close to the 18 dB asked for without passing it; the extra 0.001 dB
    // allows for rounding.
    EXPECT_LE(onset.peak_gain_db, 18.0 + 1e-3);
    TransientShaperValues sustain = defaults();
    // No attack change, so what is measured comes from the sustain setting alone.
    sustain[0] = 0;
    sustain[1] = -18;
    const Shape decay = shape(sustain, 4800, 12000);  // 100 ms to 250 ms after the onset
    // -6 dB of energy means that about a quarter of the input's energy is left.
    EXPECT_LT(decay.energy_db, -6.0);
    EXPECT_GE(decay.peak_gain_db, -18.0 - 1e-3);
}

TEST(TransientShaper, StereoLinkFollowsTheLouderChannel) {
    struct Case {
        double link;
        bool right_follows;
    };
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.link);
        TransientShaperValues v = defaults();
        v[0] = 18;
        // At 1 the channels share their gain, so the right one is boosted along with the left's
        // pluck; at 0 each follows its own level.
        v[4] = c.link;
        TransientShaper t = new_transient_shaper(kRate, v);
        // Left plucks; right holds a quiet settled DC level.
        for (int n = 0; n < 48000; ++n) process_transient_shaper_frame(t, 0.0f, 0.01f);
        double largest_right_db = 0.0;
        for (int n = 0; n < 480; ++n) {
            const auto out = process_transient_shaper_frame(t, pluck(n), 0.01f);
            // The right input is constant, so output over input is the gain at any frame, with no
            // zero crossings to avoid. The maximum starts at 0 dB, so only boosts register.
            largest_right_db = std::max(largest_right_db, 20.0 * std::log10(out[1] / 0.01));
        }
        if (c.right_follows) {
            EXPECT_GT(largest_right_db, 12.0);
        } else {
            EXPECT_NEAR(largest_right_db, 0.0, 0.01);
        }
    }
}

}  // namespace
}  // namespace fx
