/*
 * Feeds playback's track effects chain one stereo frame at a time and checks what comes out, often
 * bit for bit. Chains are built from settings and a sample rate. A later update only sets new
 * targets, and the process calls that follow glide towards them, so the tests count calls to know
 * how far a fade has got. Several tests run a second chain over the same seeded noise, so that a
 * difference in output can only come from the one thing that was changed. Others compare the bands
 * with an analytic filter response.
 */
#include "playback/effects/track_effects.hpp"

#include <fx/biquad.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace playback {
namespace {

using fx::TrackEffectsSetting;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kRate = 48000.0f;

// A refused build records a failure but does not stop the test, which goes on with a default
// chain. The message is streamed only when the expectation fails, so error() is not read on a
// chain that was built.
TrackEffects chain_for(const TrackEffectsSettings& settings, float rate = kRate) {
    auto chain = new_track_effects(rate, settings);
    EXPECT_TRUE(chain) << chain.error().message();
    return chain ? *chain : TrackEffects{};
}

// Clearing bypass is what matters here: even active(0, 0, 0) gives an Active chain, which the
// glide tests use as a flat starting point.
TrackEffectsSettings active(float low, float middle, float high) {
    TrackEffectsSettings s;
    s.low_shelf_gain_db = low;
    s.middle_gain_db = middle;
    s.high_shelf_gain_db = high;
    s.bypass = false;
    return s;
}

// Comparing bits lets a NaN equal itself and tells -0.0 from 0.0, neither of which == on floats
// does.
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Uniform noise in ±amplitude, with a NaN and infinities sprinkled in when asked.
std::vector<float> noise(std::size_t n, std::uint32_t seed, float amplitude, bool non_finite = false) {
    // The caller picks the seed, so a test can give left and right different noise and still
    // replay the same samples into two chains.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    std::vector<float> v(n);
    for (float& x : v) x = d(rng);
    if (non_finite) {
        // Writing at fixed places needs n of at least 12 when non_finite is set.
        v[3] = kNaN;
        v[10] = kInf;
        v[11] = -kInf;
    }
    return v;
}

// A Neutral chain must hand back the exact input bits, NaN and infinities included, so it may not
// do arithmetic on the samples or replace bad ones.
TEST(TrackEffects, DefaultSettingsGiveANeutralChain) {
    TrackEffects chain = chain_for(TrackEffectsSettings{});
    EXPECT_EQ(chain.state, TrackEffectsState::Neutral);
    const std::vector<float> left = noise(512, 1, 4.0f, true);
    const std::vector<float> right = noise(512, 2, 4.0f, true);
    for (std::size_t i = 0; i < left.size(); ++i) {
        const auto [l, r] = process_track_effects(chain, left[i], right[i]);
        ASSERT_TRUE(same_bits(l, left[i]) && same_bits(r, right[i])) << "frame " << i;
    }
}

// Each row must be refused with the right setting, value and text. Rows with two faults at once
// pin the order of the checks: schema version before gains, and settings before the sample rate.
TEST(TrackEffects, InvalidSettingsAreRefusedWithTheirNameAndValue) {
    struct Case {
        std::string name;
        TrackEffectsSettings settings;
        float rate;
        TrackEffectsSetting setting;
        float value;  // NaN: a NaN is expected
        std::string text;
    };
    // Starts from default settings and applies one change, so a row is invalid only through the
    // fields its lambda touches.
    auto with = [](auto change) {
        TrackEffectsSettings s;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"low shelf 12.5 dB", with([](auto& s) { s.low_shelf_gain_db = 12.5f; }), kRate,
         TrackEffectsSetting::LowShelfGain, 12.5f, "invalid track effects setting: low shelf gain"},
        {"middle gain infinite", with([](auto& s) { s.middle_gain_db = -kInf; }), kRate,
         TrackEffectsSetting::MiddleGain, -kInf, "invalid track effects setting: middle gain"},
        {"high shelf NaN", with([](auto& s) { s.high_shelf_gain_db = kNaN; }), kRate,
         TrackEffectsSetting::HighShelfGain, kNaN, "invalid track effects setting: high shelf gain"},
        {"version 2", with([](auto& s) { s.schema_version = 2; }), kRate, TrackEffectsSetting::SchemaVersion, 2.0f,
         "invalid track effects setting: schema version"},
        {"the version is checked first",
         with([](auto& s) {
             // Both values are out of range; the row expects the version to be reported and the
             // gain of 20 dB to go unmentioned.
             s.schema_version = 0;
             s.low_shelf_gain_db = 20.0f;
         }),
         kRate, TrackEffectsSetting::SchemaVersion, 0.0f, "invalid track effects setting: schema version"},
        {"compressor threshold", with([](auto& s) { s.compressor.threshold_db = -70.0f; }), kRate,
         TrackEffectsSetting::CompressorThreshold, -70.0f, "invalid track effects setting: compressor threshold"},
        {"400000 Hz", TrackEffectsSettings{}, 400000.0f, TrackEffectsSetting::SampleRate, 400000.0f,
         "invalid track effects setting: sample rate"},
        {"a negative rate carries its magnitude", TrackEffectsSettings{}, -7000.0f, TrackEffectsSetting::SampleRate,
         7000.0f, "invalid track effects setting: sample rate"},
        {"NaN rate", TrackEffectsSettings{}, kNaN, TrackEffectsSetting::SampleRate, kNaN,
         "invalid track effects setting: sample rate"},
        {"settings are checked before the rate", with([](auto& s) { s.middle_gain_db = 13.0f; }), 1.0f,
         TrackEffectsSetting::MiddleGain, 13.0f, "invalid track effects setting: middle gain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto built = new_track_effects(c.rate, c.settings);
        // Stops the test if the build succeeded, because the lines below read error().
        ASSERT_FALSE(built);
        EXPECT_EQ(built.error().setting, c.setting);
        EXPECT_EQ(built.error().message(), c.text);
        // A NaN never compares equal, not even to itself, so it needs its own check.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(built.error().value));
        } else {
            EXPECT_EQ(built.error().value, c.value);
        }
        // An update takes no sample rate, so the rate rows can't be repeated through it. The other
        // rows must be refused by a running chain with the same setting as by the constructor.
        if (c.setting != TrackEffectsSetting::SampleRate) {
            TrackEffects chain = chain_for(active(1, 1, 1));
            const auto updated = update_track_effects(chain, c.settings);
            ASSERT_FALSE(updated);
            EXPECT_EQ(updated.error().setting, c.setting);
        }
    }
    // Absent settings build an absent chain whatever the rate.
    const auto absent = new_track_effects(kNaN, std::nullopt);
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->state, TrackEffectsState::Absent);
}

// The processed share of a chain's output, measured against two twins: one
// always processing (y) and the input itself (s): (out - s) / (y - s).
TEST(TrackEffects, BypassFadesOutAlongTheWetGlide) {
    // The nonzero gains make processed and plain samples differ, which the share below needs as
    // its divisor.
    const TrackEffectsSettings processing = active(9, -6, 6);
    TrackEffects chain = chain_for(processing);
    TrackEffects twin = chain_for(processing);
    const std::vector<float> input = noise(12000, 3, 0.5f);
    // Both chains get the same 1000 frames first, so their filter histories agree and only the
    // bypass separates them afterwards.
    for (std::size_t i = 0; i < 1000; ++i) {
        process_track_effects(chain, input[i], input[i]);
        process_track_effects(twin, input[i], input[i]);
    }

    TrackEffectsSettings bypassed = processing;
    bypassed.bypass = true;
    ASSERT_TRUE(update_track_effects(chain, bypassed));
    // The glide has a time constant of 8 ms: after 0.008 x 48000 = 384 moves the processed share
    // has dropped to 1/e, about 0.368.
    const double frames_per_e = 0.008 * kRate;  // 384
    std::size_t exact_from = 0;  // the glide move from which every output is the input
    for (std::size_t i = 1000; i < input.size(); ++i) {
        // Counts from one because the first call after the update already moves the glide: i =
        // 1000 gives k = 1.
        const std::size_t k = i - 1000 + 1;  // wet glide moves so far
        const float x = input[i];
        const float out = process_track_effects(chain, x, x).first;
        const float y = process_track_effects(twin, x, x).first;
        // Any later mismatch pushes this on, so an output that happens to equal the input in the
        // middle of the fade does not end the count early.
        if (!same_bits(out, x)) exact_from = k + 1;
        // Looks at moves 384, 768, 1152 and 1536, where the share should be about 0.368, 0.135,
        // 0.050 and 0.018. Frames where the twin is within 0.05 of the input are skipped, as
        // dividing by so small a difference would magnify rounding.
        if (k % 384 == 0 && k <= 1536 && std::fabs(y - x) > 0.05f) {
            // The share follows exp(-k / 384) up to float rounding of the glide and the samples.
            EXPECT_NEAR((out - x) / (y - x), std::exp(-static_cast<double>(k) / frames_per_e), 2e-4) << k;
        }
    }
    // The glide snaps to 0 within 1e-6 of it, after about ln(1e6) x 384 = 5305
    // moves; from there on the input comes back unchanged.
    EXPECT_EQ(chain.wet.current, 0.0f);
    // The lower bound sits below 5305 because the remaining share can become too small to change a
    // float sample before the glide snaps. It still rules out a bypass that cuts in abruptly.
    EXPECT_GT(exact_from, 4500u);
    EXPECT_LE(exact_from, 5310u);
}

// Three chains take the same noise: one switched on midway, one compressing from the start and one
// never compressing. The last two mark the ends of the crossfade, so the switched chain's place
// between them is the compressor's share.
TEST(TrackEffects, TheCompressorFadesInOverAboutEightMilliseconds) {
    TrackEffectsSettings off = active(0, 0, 0);
    // The threshold is already set while the compressor is off, so switching it on changes nothing
    // else and no threshold glide mixes into the measurement.
    off.compressor.threshold_db = -30.0f;
    TrackEffectsSettings on = off;
    on.compressor_on = true;
    TrackEffects switched = chain_for(off);
    TrackEffects always_on = chain_for(on);
    TrackEffects never_on = chain_for(off);
    const std::vector<float> input = noise(6000, 4, 0.9f);
    for (std::size_t i = 0; i < 500; ++i) {
        process_track_effects(switched, input[i], input[i]);
        process_track_effects(always_on, input[i], input[i]);
        process_track_effects(never_on, input[i], input[i]);
    }
    ASSERT_TRUE(update_track_effects(switched, on));
    for (std::size_t i = 500; i < input.size(); ++i) {
        const std::size_t k = i - 500 + 1;
        const float out = process_track_effects(switched, input[i], input[i]).first;
        const float full = process_track_effects(always_on, input[i], input[i]).first;
        const float dry = process_track_effects(never_on, input[i], input[i]).first;
        // The expected shares at the four points are about 0.632, 0.865, 0.950 and 0.982, the
        // mirror image of the bypass fade.
        if (k % 384 == 0 && k <= 1536 && std::fabs(full - dry) > 0.05f) {
            // The compressor's share is 1 - exp(-k / 384), up to float rounding.
            EXPECT_NEAR((out - dry) / (full - dry), 1.0 - std::exp(-static_cast<double>(k) / 384.0), 2e-4) << k;
        }
        // Once the crossfade has settled at 1 the chain is the always-on one.
        if (k > 5000) {
            // Equal bits mean that the 500 frames spent with the compressor off may leave no trace
            // in the output.
            ASSERT_TRUE(same_bits(out, full)) << k;
        }
    }
}

// A processing chain must turn a bad sample into silence on its own side and keep the other side
// finite. A fully bypassed one must return the bad sample untouched.
TEST(TrackEffects, NonFiniteInput) {
    struct Case {
        std::string name;
        TrackEffectsSettings settings;
        float input;
        bool stays_non_finite;
    };
    // The low shelf gain stays at 6 dB, so only the bypass flag can explain an unchanged output.
    TrackEffectsSettings bypassed = active(6, 0, 0);
    bypassed.bypass = true;
    const Case cases[] = {
        {"NaN, processing", active(6, 0, 0), kNaN, false},
        {"infinity, processing", active(6, 0, 0), kInf, false},
        {"NaN, fully bypassed", bypassed, kNaN, true},
        {"infinity, fully bypassed", bypassed, -kInf, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackEffects chain = chain_for(c.settings);
        // Holds for the bypassed rows too, which shows that they pass the input through by their
        // wet share and not by being Neutral.
        EXPECT_EQ(chain.state, TrackEffectsState::Active);
        const auto [l, r] = process_track_effects(chain, c.input, 0.25f);
        if (c.stays_non_finite) {
            EXPECT_TRUE(same_bits(l, c.input));
            EXPECT_EQ(r, 0.25f);
        } else {
            // The bad side must be exactly zero, while the right side has been through the filters
            // and need only be finite.
            EXPECT_EQ(l, 0.0f);
            EXPECT_TRUE(std::isfinite(r));
        }
    }
}

// At 8000 Hz the high shelf can't stay at the 8000 Hz it has at 48 kHz. It is designed at 0.45 x
// 8000 = 3600 Hz, below the Nyquist frequency of 4000 Hz, while the 120 Hz band keeps its place.
TEST(TrackEffects, BandsAboveTheLimitAreDesignedAtIt) {
    const TrackEffects chain = chain_for(active(3, 3, 3), 8000.0f);
    EXPECT_EQ(chain.bands[2].frequency_hz, 3600.0);
    EXPECT_EQ(chain.bands[2].coefficients, fx::design_biquad({3600.0, 3.0, 0.707, fx::BandKind::HighShelf}, 8000.0));
    EXPECT_EQ(chain.bands[0].frequency_hz, 120.0);
}

// |H(e^jw)| of one biquad.
double response(const fx::BiquadCoefficients& c, double frequency_hz, double rate_hz) {
    // A delay of one sample at this frequency, as a point on the unit circle; its square is a
    // delay of two.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * frequency_hz / rate_hz);
    const std::complex<double> z2 = z1 * z1;
    // The coefficients are normalised so that a0 is 1, hence the constant in the denominator.
    return std::abs((c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2));
}

// Amplitude of the `frequency_hz` component of `signal` over whole cycles.
double amplitude(const std::vector<float>& signal, double frequency_hz, double rate_hz) {
    // Correlates the signal with one complex tone, a single bin of a Fourier transform. With whole
    // cycles in the signal, an offset or another whole-cycle tone sums to nearly nothing.
    std::complex<double> sum;
    for (std::size_t n = 0; n < signal.size(); ++n) {
        sum += static_cast<double>(signal[n]) * std::polar(1.0, -2.0 * std::numbers::pi * frequency_hz * n / rate_hz);
    }
    // A real sine of amplitude A gives a sum of A x N / 2, so the factor 2 / N restores A: for
    // 0.05 over 48000 samples the sum is 1200, and 2 x 1200 / 48000 = 0.05.
    return 2.0 * std::abs(sum) / static_cast<double>(signal.size());
}

// Moves a flat chain to the wanted gains, waits for the glides to land, then compares the measured
// gain of a sine at each band's frequency with the product of the designed responses.
TEST(TrackEffects, SettledBandsMeasureTheirDesignedGain) {
    struct Case {
        std::string name;
        float low, middle, high;
    };
    const Case cases[] = {
        {"all +12 dB", 12, 12, 12},
        {"all -12 dB", -12, -12, -12},
        {"alternating", 12, -12, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackEffects chain = chain_for(active(0, 0, 0));
        ASSERT_TRUE(update_track_effects(chain, active(c.low, c.middle, c.high)));
        std::size_t frames = 0;
        // Exact float comparison works only because a glide ends on its target value. The frame
        // limit keeps a glide that never lands from hanging the test.
        while (frames < 1000000 && (chain.gain_glides[0].current != c.low || chain.gain_glides[1].current != c.middle ||
                                    chain.gain_glides[2].current != c.high)) {
            // Silence moves the glides on without exciting the filters.
            process_track_effects(chain, 0.0f, 0.0f);
            ++frames;
        }
        ASSERT_LT(frames, 1000000u) << "the gains did not settle";
        // Frequency in Hz, Q and the number cast to fx::BandKind below, in the same order as
        // band_gains.
        const double analytic_bands[][3] = {{120.0, 0.707, 1}, {1000.0, 0.8, 0}, {8000.0, 0.707, 2}};
        const float band_gains[] = {c.low, c.middle, c.high};
        for (const double f : {120.0, 1000.0, 8000.0}) {
            SCOPED_TRACE(f);
            double expected = 1.0;
            for (int b = 0; b < 3; ++b) {
                const fx::BandParams p{analytic_bands[b][0], band_gains[b], analytic_bands[b][1],
                                       static_cast<fx::BandKind>(analytic_bands[b][2])};
                // The bands run in series, so their responses multiply. The shelves also act a
                // little at 1000 Hz, which is why the expected gain there isn't simply the middle
                // band's.
                expected *= response(fx::design_biquad(p, kRate), f, kRate);
            }
            // One second of a 0.05 sine after 0.2 s to let the filters ring in.
            std::vector<float> in(48000), out(48000);
            // The same chain serves all three tones, so the first 9600 frames also let the
            // previous tone die away before samples are kept.
            for (std::size_t n = 0; n < 9600 + in.size(); ++n) {
                const auto x = static_cast<float>(0.05 * std::sin(2.0 * std::numbers::pi * f * n / kRate));
                const float y = process_track_effects(chain, x, x).first;
                if (n >= 9600) in[n - 9600] = x, out[n - 9600] = y;
            }
            const double measured_db = 20.0 * std::log10(amplitude(out, f, kRate) / amplitude(in, f, kRate));
            EXPECT_NEAR(measured_db, 20.0 * std::log10(expected), 0.05);
        }
    }
}

// Coefficients and compressor settings may move only on every 16th call, though the gain target
// changes between two steps.
TEST(TrackEffects, CoefficientsChangeOnlyOnParameterSteps) {
    TrackEffectsSettings start = active(0, 0, 0);
    TrackEffects chain = chain_for(start);
    const std::vector<float> input = noise(400, 5, 0.5f);
    // Five calls before the update put it between steps. The steps are counted from the chain's
    // first call, so the next falls at i = 16 and not at 5 + 16 = 21.
    for (std::size_t i = 0; i < 5; ++i) process_track_effects(chain, input[i], input[i]);
    TrackEffectsSettings changed = start;
    changed.low_shelf_gain_db = 6.0f;
    changed.compressor.threshold_db = -30.0f;
    ASSERT_TRUE(update_track_effects(chain, changed));
    std::vector<std::size_t> band_changes, compressor_changes;
    for (std::size_t i = 5; i < input.size(); ++i) {
        // Copies taken before the call, so that a change is booked to the call that made it.
        const fx::BiquadCoefficients band = chain.bands[0].coefficients;
        const float threshold = chain.compressor.settings.threshold_db;
        process_track_effects(chain, input[i], input[i]);
        if (!(chain.bands[0].coefficients == band)) band_changes.push_back(i);
        if (chain.compressor.settings.threshold_db != threshold) compressor_changes.push_back(i);
    }
    std::vector<std::size_t> steps;  // every 16th call from the first
    for (std::size_t i = 16; i < input.size(); i += 16) steps.push_back(i);
    EXPECT_EQ(band_changes, steps);
    EXPECT_EQ(compressor_changes, steps);
}

TEST(TrackEffects, AFailedUpdateLeavesTheOutputUnchanged) {
    TrackEffectsSettings settings = active(4, -3, 2);
    settings.compressor_on = true;
    TrackEffects chain = chain_for(settings);
    TrackEffects twin = chain_for(settings);
    // The three gains are acceptable and far from the chain's own. If a refused update had stored
    // them before finding the bad ratio, the output would leave the twin's.
    TrackEffectsSettings refused = active(-8, 8, -8);
    refused.compressor.ratio = 21.0f;  // out of range
    const std::vector<float> left = noise(2000, 6, 0.8f);
    const std::vector<float> right = noise(2000, 7, 0.8f);
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (i == 700) {
            const auto updated = update_track_effects(chain, refused);
            ASSERT_FALSE(updated);
            EXPECT_EQ(updated.error().setting, TrackEffectsSetting::CompressorRatio);
        }
        const auto a = process_track_effects(chain, left[i], right[i]);
        const auto b = process_track_effects(twin, left[i], right[i]);
        ASSERT_TRUE(same_bits(a.first, b.first) && same_bits(a.second, b.second)) << "frame " << i;
    }
}

// After a reset the chain must match, bit for bit, one newly built from the last settings it
// accepted, not from those it started with.
TEST(TrackEffects, ResetGivesAFreshChainForTheAppliedSettings) {
    TrackEffectsSettings first = active(6, 0, -4);
    TrackEffectsSettings second = active(-5, 7, 3);
    second.compressor_on = true;
    second.compressor.threshold_db = -24.0f;
    TrackEffects chain = chain_for(first);
    const std::vector<float> input = noise(3000, 8, 0.9f);
    for (std::size_t i = 0; i < 1000; ++i) {
        if (i == 300) {
            ASSERT_TRUE(update_track_effects(chain, second));
        }
        process_track_effects(chain, input[i], -input[i]);
    }
    // Only 700 frames have passed since the update. To match the fresh chain, the reset has to put
    // unfinished glides on their targets as well as clear the filter and compressor history.
    reset_track_effect_state(chain);
    TrackEffects fresh = chain_for(second);
    for (std::size_t i = 1000; i < input.size(); ++i) {
        const auto a = process_track_effects(chain, input[i], -input[i]);
        const auto b = process_track_effects(fresh, input[i], -input[i]);
        ASSERT_TRUE(same_bits(a.first, b.first) && same_bits(a.second, b.second)) << "frame " << i;
    }
}

// A changed ratio with the compressor off leaves the chain Neutral, while active(0, 0, 0) makes it
// Active even though its gains are all flat.
TEST(TrackEffects, ANeutralChainStaysNeutralOnlyForNeutralSettings) {
    TrackEffects chain = chain_for(TrackEffectsSettings{});
    TrackEffectsSettings still_neutral;
    still_neutral.compressor.ratio = 8.0f;
    ASSERT_TRUE(update_track_effects(chain, still_neutral));
    EXPECT_EQ(chain.state, TrackEffectsState::Neutral);
    ASSERT_TRUE(update_track_effects(chain, active(0, 0, 0)));
    EXPECT_EQ(chain.state, TrackEffectsState::Active);
    // Returning to default settings does not bring Neutral back; the updated chain stays Active.
    ASSERT_TRUE(update_track_effects(chain, TrackEffectsSettings{}));
    EXPECT_EQ(chain.state, TrackEffectsState::Active);
}

}  // namespace
}  // namespace playback
