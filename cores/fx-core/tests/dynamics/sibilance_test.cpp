/*
 * Tests the stereo de-esser through its settings, its internal state and its sound. An instance
 * comes from new_de_esser with a 13-value settings array, then takes one left and right sample per
 * de_esser_frame call and carries filter, level and compressor state between calls. The tests
 * change settings by array index, so the order of the catalogue's parameters matters here. Signals
 * are sines computed from the frame number, which lets expected levels be worked out by hand.
 */
#include "fx/dynamics/sibilance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

#include "studio_test_support.hpp"

namespace fx {
namespace {

constexpr float kRate = 48000.0f;

DeEsserValues defaults() { return fx_test::catalogue_defaults<13>(GraphNodeKind::DeEsser); }

double tone(int n, double hz, double amplitude) {
    return amplitude * std::sin(2.0 * std::numbers::pi * hz * n / kRate);
}

// The level in dB of `hz` in `x` from `begin` over whole cycles of `frames`.
double level_db(const std::vector<float>& x, std::size_t begin, std::size_t frames, double hz) {
    // Correlates the signal with a rotating phasor, one bin of a Fourier transform. A sine of
    // amplitude A gives a sum of size A * frames / 2, hence the factor 2 / frames below. Over
    // whole cycles other tones that also complete whole cycles cancel out.
    std::complex<double> sum = 0.0;
    for (std::size_t n = begin; n < begin + frames; ++n) {
        sum += double(x[n]) * std::polar(1.0, -2.0 * std::numbers::pi * hz * double(n) / kRate);
    }
    return 20.0 * std::log10(2.0 * std::abs(sum) / double(frames));
}

TEST(DeEsser, UnchangedValuesComputeNothingAgain) {
    const DeEsserValues values = defaults();
    DeEsser d = new_de_esser(kRate, values);
    // The default maximum reduction of 9 dB is stored as a linear gain, about 0.355.
    EXPECT_NEAR(d.gain_floor, std::pow(10.0, -9.0 / 20.0), 1e-6);
    EXPECT_EQ(d.compressors[0].settings.threshold_db, -24.0f);
    d.compressors[0].attack_coefficient = 0.5f;  // markers: recomputing would overwrite them
    d.rms_coefficient = 0.25f;
    apply_de_esser_parameters(d, values);
    EXPECT_EQ(d.compressors[0].attack_coefficient, 0.5f);
    EXPECT_EQ(d.rms_coefficient, 0.25f);
    DeEsserValues changed = values;
    // A new threshold must recompute the compressor's values, which wipes its marker, but leave
    // the RMS coefficient alone because that does not depend on the threshold.
    changed[2] = -30;
    apply_de_esser_parameters(d, changed);
    EXPECT_NE(d.compressors[0].attack_coefficient, 0.5f);
    EXPECT_EQ(d.rms_coefficient, 0.25f);
}

TEST(DeEsser, AllocatesLocksAndCallsNothingWhileRunning) {
    DeEsser d = new_de_esser(kRate, defaults());
    DeEsserValues moving = defaults();
    float sink = 0.0f;
    fx_test::expect_real_time([&] {
        for (int n = 0; n < 100000; ++n) {
            // The frequency sweeps 5000 to 7999 Hz and the threshold -24 to -30 dB, so settings
            // change on every frame and the recomputing path is held to the real-time rules too.
            moving[0] = 5000 + n % 3000;
            moving[2] = -24 - n % 7;
            apply_de_esser_parameters(d, moving);
            const auto out = de_esser_frame(d, float(tone(n, 6800, 0.8)), float(tone(n, 300, 0.2)));
            sink += out[0] + out[1];
        }
        reset_de_esser(d);
    });
    // One NaN or infinite output would stay in the running sum, so a single check at the end
    // covers the whole run.
    EXPECT_TRUE(std::isfinite(sink));
}

TEST(DeEsser, ResetMatchesAFreshInstance) {
    DeEsser used = new_de_esser(kRate, defaults());
    // Loud, different tones in the two channels leave filter, level and compressor state behind
    // for the reset to clear.
    for (int n = 0; n < 5000; ++n) de_esser_frame(used, float(tone(n, 7000, 0.9)), float(tone(n, 6000, 0.5)));
    reset_de_esser(used);
    DeEsser fresh = new_de_esser(kRate, defaults());
    for (int n = 0; n < 5000; ++n) {
        const float x = float(tone(n, 6500, 0.9) + tone(n, 400, 0.1));
        const auto a = de_esser_frame(used, x, -x);
        const auto b = de_esser_frame(fresh, x, -x);
        // Compares bits rather than values, so even a zero of the other sign counts as a
        // difference.
        ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof a), 0) << "frame " << n;
    }
}

TEST(DeEsser, ImpulseDecaysToExactSilence) {
    DeEsser d = new_de_esser(kRate, defaults());
    bool subnormal = false;
    std::array<float, 2> out{};
    // The impulse is frame 0 and the last frame is number 480000, so the final output is the one
    // exactly 10 s later.
    for (int n = 0; n < 10 * 48000 + 1; ++n) {
        const float x = n == 0 ? 1.0f : 0.0f;
        out = de_esser_frame(d, x, x);
        subnormal = subnormal || fx_test::is_subnormal(out[0]) || fx_test::is_subnormal(out[1]);
        // The internal states are watched on every frame as well, because a decaying state can
        // pass through the subnormal range while the output is already zero.
        for (std::size_t c = 0; c < 2; ++c) {
            subnormal = subnormal || fx_test::is_subnormal(d.mean_squares[c]) ||
                        fx_test::is_subnormal(d.detectors[c].ic1) || fx_test::is_subnormal(d.detectors[c].ic2) ||
                        fx_test::is_subnormal(d.compressors[c].envelope_db);
        }
    }
    EXPECT_FALSE(subnormal);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
}

TEST(DeEsser, DryReturnsTheInputAndListenTheBand) {
    for (const double listen : {0.0, 1.0}) {
        SCOPED_TRACE(listen);
        DeEsserValues v = defaults();
        // Index 11 is the wet amount and index 12 the listen switch. The first pass is fully dry;
        // the second is fully wet so that the band is heard.
        v[11] = listen == 0.0 ? 0.0 : 1.0;
        v[12] = listen;
        DeEsser d = new_de_esser(kRate, v);
        // A separate filter with the same two settings serves as the reference for the listen
        // output. It sees the same samples from the start, so its state keeps step with the
        // de-esser's.
        StateVariableFilter band = state_filter_new(kRate);
        state_filter_set(band, v[0], v[1]);
        for (int n = 0; n < 3000; ++n) {
            const float x = float(tone(n, 6000, 0.9) + tone(n, 200, 0.3));
            const auto out = de_esser_frame(d, x, x);
            const float want = listen == 0.0 ? x : float(band.k * state_filter_step(band, x).band);
            // Dry must be bit-exact, while the band goes through rounded arithmetic and gets a
            // small tolerance.
            if (listen == 0.0) {
                ASSERT_EQ(out[0], want) << "frame " << n;
            } else {
                ASSERT_NEAR(out[0], want, 1e-6) << "frame " << n;
            }
        }
    }
}

TEST(DeEsser, SplitBandCutsTheBurstAloneOrEverything) {
    struct Case {
        double blend;
        bool tone_cut;
    };
    for (const Case c : {Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.blend);
        DeEsserValues v = defaults();
        v[0] = 7000;
        // With 1 only the band is reduced; with 0 the gain applies to the whole signal.
        v[10] = c.blend;
        DeEsser d = new_de_esser(kRate, v);
        // The burst's band RMS is 20 dB over the threshold of -24 dBFS.
        const double burst = std::pow(10.0, -4.0 / 20.0) * std::numbers::sqrt2;
        std::vector<float> out(24000);
        for (int n = 0; n < 24000; ++n) {
            const double x = tone(n, 500, 0.1) + (n >= 4800 ? tone(n, 7000, burst) : 0.0);
            out[n] = de_esser_frame(d, float(x), float(x))[0];
        }
        // Measuring starts 0.2 s after the burst does, when the gain has settled. The 4800 frames
        // hold 50 cycles of 500 Hz and 700 of 7 kHz, so neither tone leaks into the other's
        // reading.
        const double tone_change = level_db(out, 14400, 4800, 500) - 20.0 * std::log10(0.1);
        const double burst_change = level_db(out, 14400, 4800, 7000) - 20.0 * std::log10(burst);
        EXPECT_LT(burst_change, -6.0);
        if (c.tone_cut) {
            EXPECT_LT(tone_change, -6.0);
        } else {
            EXPECT_LT(std::fabs(tone_change), 0.1);
        }
    }
}

TEST(DeEsser, GainStopsAtTheMaximumReduction) {
    DeEsserValues v = defaults();
    // The tone's RMS is about -4 dBFS, some 46 dB over this threshold. At a ratio of 100 nearly
    // all of that would be removed, so the 6 dB maximum decides the gain.
    v[2] = -50;  // threshold
    v[3] = 100;  // ratio
    v[4] = 6;    // maximum reduction
    v[10] = 0;   // whole signal
    DeEsser d = new_de_esser(kRate, v);
    const float floor = std::pow(10.0f, -6.0f / 20.0f);
    float lowest = 1.0f;
    for (int n = 0; n < 24000; ++n) {
        const float x = float(tone(n, 6200, 0.9));
        const float y = de_esser_frame(d, x, x)[0];
        // With the whole signal reduced, y / x is the gain itself. Samples near a zero crossing
        // are skipped because dividing by them magnifies rounding.
        if (std::fabs(x) > 0.01f) lowest = std::min(lowest, y / x);
    }
    EXPECT_GE(lowest, floor * (1.0f - 1e-5f));
    EXPECT_LT(lowest, floor * 1.01f);  // the reduction does reach the floor
}

}  // namespace
}  // namespace fx
