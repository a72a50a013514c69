/*
 * Checks the saturation processor and the oversampler it runs its curve in. The oversampler is
 * tested first, through its window, its coefficients and its response to an impulse. The processor
 * tests then build a Saturation from eight values, run frames through it and look at the output,
 * the derived gains or the stored states. The wet path's filters delay by about 42 frames and the
 * dry path is held back by 42 to match, a number that several tests rely on. The last test holds
 * the block path to the results of the frame path.
 */
#include "fx/distortion/saturation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "studio_test_support.hpp"

namespace fx {
namespace {

constexpr float kRate = 48000.0f;

// By index, v[0] is the drive in dB, v[1] the bias, v[3] the wet low cut in Hz and v[7] the
// dry/wet mix, where 0 is all dry.
SaturationValues defaults() { return fx_test::catalogue_defaults<8>(GraphNodeKind::Saturation); }

using fx_test::noise;

// The energy left after removing the best-fitting sinusoid at `hz`, over a
// span of whole periods, and the energy of that sinusoid.
struct Split {
    // Both energies are sums of squares, not averages, so they compare directly only between spans
    // of the same length. A sine of amplitude 1 over 4800 samples has a tone energy of 2400.
    double tone;
    double rest;
};

// Projects the samples on a cosine and a sine at the frequency, then subtracts the resulting
// sinusoid. Using both makes the result independent of the tone's phase, so a span may begin at
// any frame. x must not be empty, because the scaling divides by its size.
Split split_at(const std::vector<double>& x, double hz) {
    double cc = 0, ss = 0;
    const std::size_t n = x.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double a = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate;
        cc += x[i] * std::cos(a);
        ss += x[i] * std::sin(a);
    }
    // Over whole periods a squared cosine or sine sums to n / 2 and their product to 0, so 2 / n
    // turns each sum into an amplitude. Over a broken period the two would leak into each other
    // and part of the tone would be counted as rest.
    cc *= 2.0 / n;
    ss *= 2.0 / n;
    double rest = 0, tone = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate;
        const double fit = cc * std::cos(a) + ss * std::sin(a);
        tone += fit * fit;
        rest += (x[i] - fit) * (x[i] - fit);
    }
    return {tone, rest};
}

TEST(Oversampler, KaiserWeightsAndTapsAreSymmetricWindows) {
    EXPECT_DOUBLE_EQ(kaiser_weight(0.0, 8.0), 1.0);
    // At the window's edge the weight is 1 / I0(8), with I0 the modified Bessel function of order
    // zero; the divisor is I0(8). Beyond the edge the position counts as 1, which the next line
    // checks with 1.5.
    EXPECT_NEAR(kaiser_weight(1.0, 8.0), 1.0 / 427.56411572180474, 1e-12);
    EXPECT_DOUBLE_EQ(kaiser_weight(1.5, 7.0), kaiser_weight(1.0, 7.0));
    const auto taps = kaiser_lowpass_taps();
    const auto halfband = halfband_coefficients();
    // Symmetry is what gives the filters linear phase, and so the same delay at all frequencies.
    // Tap 39 is the centre of the 79 and pairs with itself; the 24 half-band coefficients have no
    // middle one.
    for (std::size_t i = 0; i < 79; ++i) ASSERT_EQ(taps[i], taps[78 - i]);
    for (std::size_t j = 0; j < 24; ++j) ASSERT_EQ(halfband[j], halfband[23 - j]);
    EXPECT_EQ(taps[39], 0.435f);
}

// With an identity in place of the curve, only the up and down filters remain, so their delay and
// gain can be read from the impulse response.
TEST(Oversampler, TheLinearPathHasUnityGainAndItsFortyTwoFrameDelay) {
    Oversampler o = new_oversampler();
    const auto identity = [](float u) { return u; };
    std::vector<float> response;
    for (int n = 0; n < 200; ++n) response.push_back(oversample_four_times(o, n == 0 ? 1.0f : 0.0f, identity));
    // Compares magnitudes, since a filter's response also has negative lobes. On a tie max_element
    // returns the first, and the check accepts either of the two neighbouring frames.
    const auto peak = std::max_element(response.begin(), response.end(),
                                       [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    const auto at = peak - response.begin();
    EXPECT_TRUE(at == 42 || at == 43) << at;
    double sum = 0.0;
    for (float r : response) sum += r;
    EXPECT_NEAR(sum, 1.0, 1e-3);  // the DC gain
}

TEST(Saturation, AtLowDriveTheImpulsePeaksAfterTheFiltersDelay) {
    SaturationValues v = defaults();
    // At -12 dB the gain is about 0.25, so the impulse of 0.5 reaches the curve at about 0.13, low
    // enough for the filters to determine where the peak falls.
    v[0] = -12;
    v[2] = 0;
    Saturation s = new_saturation(kRate, v);
    std::size_t at = 0;
    float peak = 0.0f;
    for (std::size_t n = 0; n < 200; ++n) {
        const float y = process_saturation_frame(s, n == 0 ? 0.5f : 0.0f, 0.0f)[0];
        // A strict comparison keeps the earliest frame when two peaks are equal.
        if (std::fabs(y) > peak) {
            peak = std::fabs(y);
            at = n;
        }
    }
    EXPECT_TRUE(at == 42 || at == 43) << at;
}

// A 9 kHz sine driven by 24 dB makes strong harmonics. At 48 kHz the third, 27 kHz, lies above the
// 24 kHz limit and folds back to 21 kHz, where no harmonic belongs. The residue away from 9 kHz
// therefore measures the folding together with the harmonics that stay in band.
TEST(Saturation, OversamplingKeepsTheHarmonicsFromFoldingBack) {
    SaturationValues v = defaults();
    v[0] = 24;
    v[1] = 0;
    Saturation s = new_saturation(kRate, v);
    const int frames = 4800;  // 900 whole periods of 9 kHz
    std::vector<double> oversampled, plain;
    for (int n = 0; n < 2000 + frames; ++n) {
        const auto x = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 9000.0 * n / kRate));
        const float y = process_saturation_frame(s, x, x)[0];
        // Leaves out the first 2000 frames, so the filters' delay and start-up don't count as
        // residue.
        if (n < 2000) continue;
        oversampled.push_back(y);
        // Takes the gain and offset from the processor itself, so both signals meet the same curve
        // and differ in the oversampling and in what follows the curve.
        plain.push_back(saturation_curve(x, s.drive_gain, s.values[1], s.values[2], s.offset));
    }
    // The energy away from 9 kHz of the processor's output, as it leaves the
    // processor at its default drive compensation, against that of the bare
    // curve at the base rate.
    const Split a = split_at(oversampled, 9000.0), b = split_at(plain, 9000.0);
    const double oversampled_db = 10.0 * std::log10(a.rest);
    const double plain_db = 10.0 * std::log10(b.rest);
    // This bound includes the output gain, which at 24 dB of drive lowers the processor's output
    // by 24 * 0.45 = 10.8 dB. The later bound divides each residue by its own tone, which cancels
    // that gain, and so asks for a smaller margin.
    EXPECT_LT(oversampled_db, plain_db - 30.0) << oversampled_db << " against " << plain_db;
    // Relative to each one's own 9 kHz tone the oversampled path is cleaner
    // too, close to what harmonics above twice the 4x Nyquist frequency
    // leave folding back into the band.
    EXPECT_LT(10.0 * std::log10(a.rest / a.tone), 10.0 * std::log10(b.rest / b.tone) - 24.0);
}

// A biased curve doesn't give zero for a zero input by itself; the offset has to cancel that
// constant. Only the last frame of a second is checked, after the filters have had time to settle.
TEST(Saturation, SilenceSettlesToSilenceWhateverTheBias) {
    for (double bias : {-0.65, -0.2, 0.0, 0.3, 0.65}) {
        SCOPED_TRACE(bias);
        SaturationValues v = defaults();
        v[1] = bias;
        Saturation s = new_saturation(kRate, v);
        std::array<float, 2> y{};
        for (int n = 0; n < 48000; ++n) y = process_saturation_frame(s, 0.0f, 0.0f);
        EXPECT_LT(std::fabs(y[0]), 1e-9f);
        EXPECT_LT(std::fabs(y[1]), 1e-9f);
    }
}

TEST(Saturation, WetLowCutZeroLetsASteadyLevelThrough) {
    struct Case {
        double low_cut;
        bool passes;
    };
    for (const Case& c : {Case{0, true}, Case{15, false}}) {
        SCOPED_TRACE(c.low_cut);
        SaturationValues v = defaults();
        v[3] = c.low_cut;
        Saturation s = new_saturation(kRate, v);
        std::array<float, 2> y{};
        // A constant input is 0 Hz. Any low cut above zero must drain it within the second, while
        // a setting of 0 must switch the filter off, leaving its coefficient and state at exactly
        // 0.
        for (int n = 0; n < 48000; ++n) y = process_saturation_frame(s, 0.1f, 0.1f);
        EXPECT_EQ(std::fabs(y[0]) > 0.05f, c.passes);
        if (c.passes) {
            EXPECT_EQ(s.low_cut_coefficient, 0.0f);
            EXPECT_EQ(s.channels[0].low_cut_state, 0.0f);
        }
    }
}

// The dry signal must come back bit for bit, without passing the curve or picking up a gain, and
// late enough to line up with the wet path.
TEST(Saturation, DryWetZeroReturnsTheInputFortyTwoFramesLate) {
    SaturationValues v = defaults();
    v[7] = 0;
    Saturation s = new_saturation(kRate, v);
    std::uint32_t seed = 1;
    std::vector<std::array<float, 2>> in;
    for (std::size_t n = 0; n < 20000; ++n) {
        in.push_back({noise(seed), noise(seed)});
        const auto y = process_saturation_frame(s, in.back()[0], in.back()[1]);
        const std::array<float, 2> expected = n >= 42 ? in[n - 42] : std::array<float, 2>{0, 0};
        ASSERT_EQ(y, expected) << "frame " << n;
        // Frame 41 is the 42nd call, so a ring of 42 slots has just come round.
        if (n == 41) {
            EXPECT_EQ(s.delay_index, 0u);  // back at its first slot after 42 frames
        }
    }
}

// The default drive of 7 dB gives a gain of about 2.24, and 45 % of it is taken back at the
// output: -3.15 dB, or about 0.70. With a bias of 0.4 the offset must bring the curve at zero
// input back to zero.
TEST(Saturation, ConfigurationDerivesTheGainsAndTheOffset) {
    SaturationValues v = defaults();
    Saturation s = new_saturation(kRate, v);
    EXPECT_FLOAT_EQ(s.drive_gain, static_cast<float>(std::pow(10.0, 7.0 / 20.0)));
    EXPECT_FLOAT_EQ(s.output_gain, static_cast<float>(std::pow(10.0, -7.0 * 0.45 / 20.0)));
    v[0] = -12;
    v[1] = 0.4;
    configure_saturation(s, v);
    EXPECT_FLOAT_EQ(s.output_gain, 1.0f);  // a negative drive compensates nothing
    EXPECT_NEAR(saturation_curve(0.0f, s.drive_gain, 0.4f, static_cast<float>(v[2]), s.offset), 0.0f, 1e-7f);
}

TEST(Saturation, ResetMatchesAFreshInstance) {
    SaturationValues v = defaults();
    v[1] = 0.3;
    v[7] = 0.7;
    Saturation used = new_saturation(kRate, v);
    std::uint32_t seed = 2;
    // 10007 is 238 * 42 + 11, so the delay is left in the middle of its ring, and a reset that
    // forgot its index or its contents would show in the comparison.
    for (int n = 0; n < 10007; ++n) process_saturation_frame(used, noise(seed), noise(seed));
    reset_saturation(used);
    Saturation fresh = new_saturation(kRate, v);
    fx_test::expect_same_output(used, fresh, 10000, seed,
                                [](auto& p, float l, float r) { return process_saturation_frame(p, l, r); });
}

// Besides the two cut filters' states, the samples held by both stages of the oversampler are
// searched, in both channels. A small bias is set so that the curve works off centre while the
// tail dies away.
TEST(Saturation, AnImpulseDecaysWithoutSubnormals) {
    SaturationValues v = defaults();
    v[1] = 0.2;
    Saturation s = new_saturation(kRate, v);
    const fx_test::ImpulseTail tail = fx_test::impulse_tail(
        5 * 48000, [&](float l, float r) { return process_saturation_frame(s, l, r); },
        [&] {
            bool subnormal = false;
            for (const SaturationChannel& ch : s.channels) {
                subnormal =
                    subnormal || fx_test::is_subnormal(ch.low_cut_state) || fx_test::is_subnormal(ch.high_cut_state);
                for (float x : ch.oversampler.four_times.samples) subnormal = subnormal || fx_test::is_subnormal(x);
                for (float x : ch.oversampler.twice.samples) subnormal = subnormal || fx_test::is_subnormal(x);
            }
            return subnormal;
        });
    EXPECT_FALSE(tail.subnormal);
}

TEST(Saturation, AllocatesLocksAndCallsNothingWhileRunning) {
    Saturation s = new_saturation(kRate, defaults());
    SaturationValues moving = defaults();
    float sink = 0.0f;
    std::uint32_t seed = 3;
    fx_test::expect_real_time([&] {
        // Reconfigures on each frame: the drive runs from -12 to 35 dB, the bias from -0.65 to
        // 0.64, and the low cut from 0 to 2999 Hz, so it passes through its off setting every 3000
        // frames.
        for (int n = 0; n < 100000; ++n) {
            moving[0] = -12 + n % 48;
            moving[1] = (n % 130) / 100.0 - 0.65;
            moving[3] = n % 3000;
            moving[4] = 1000 + n % 20000;
            configure_saturation(s, moving);
            const auto y = process_saturation_frame(s, noise(seed), noise(seed));
            sink += y[0] + y[1];
        }
        reset_saturation(s);
    });
    EXPECT_TRUE(std::isfinite(sink));
}

TEST(Saturation, BlocksGiveTheFramesOfTheFrameByFramePath) {
    struct Case {
        const char* name;
        std::size_t block;
        double drive_db;  // after the change
        double low_cut_hz;
        double dry_wet;
    };
    // Between them the cases change to fully wet, mixed and fully dry output, to a low cut that is
    // off, and to a drive that is below zero and so uncompensated.
    const Case cases[] = {
        {"blocks of 64, more drive", 64, 24.0, 15.0, 1.0},
        {"odd blocks, no low cut, half wet", 37, 3.0, 0.0, 0.5},
        {"single frames", 1, -12.0, 300.0, 0.0},
        {"blocks longer than the oversampler's", 500, 30.0, 50.0, 0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Saturation frames = new_saturation(kRate, defaults());
        Saturation blocks = new_saturation(kRate, defaults());
        fx_test::expect_blocks_match_frames(
            frames, blocks, 9000, c.block, 4000,
            fx_test::frame_pair(process_saturation_frame), fx_test::frames_block(process_saturation_frames),
            [&](Saturation& s) {
                // Starts from the defaults again, so both instances receive the same complete set
                // of values, with a bias of 0.3 in each case.
                SaturationValues v = defaults();
                v[0] = c.drive_db;
                v[1] = 0.3;
                v[3] = c.low_cut_hz;
                v[7] = c.dry_wet;
                configure_saturation(s, v);
            });
    }
}

}  // namespace
}  // namespace fx
