/*
 * Checks a filter whose cutoff follows the level of its input. A detector on a band-limited
 * sidechain moves the cutoff between a base and a top frequency, and a morph value blends the
 * filter from low pass through band pass to high pass. The tests set entries of an 18-value array,
 * apply them at creation or through apply_envelope_filter_parameters, and run stereo frames. Some
 * read the cutoffs and coefficients in the filter itself, others measure its output against sines
 * or a separate sidechain filter.
 */
#include "fx/dynamics/envelope.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "filters/sine_response.hpp"
#include "studio_test_support.hpp"

namespace fx {
namespace {

constexpr float kRate = 48000.0f;

// By index, v[0] is the base cutoff in Hz, v[1] the span in octaves, v[2] the Q, v[3] the mix,
// v[4] the morph from -1 to 1, v[5] the direction, v[13] and v[14] the sidechain's corners in Hz,
// and v[17] the listen switch.
EnvelopeFilterValues defaults() { return fx_test::catalogue_defaults<18>(GraphNodeKind::EnvelopeFilter); }

double tone(int n, double hz, double amplitude) {
    return amplitude * std::sin(2.0 * std::numbers::pi * hz * n / kRate);
}

// Applying values may recompute only what depends on a changed entry, which keeps a call on each
// frame cheap. The top cutoff is the base times 2 to the span: 350 * 8 = 2800 for three octaves,
// and 350 * 4 = 1400 once the span is 2.
TEST(EnvelopeFilter, UnchangedValuesComputeNothingAgain) {
    const EnvelopeFilterValues values = defaults();
    EnvelopeFilter f = new_envelope_filter(kRate, values);
    EXPECT_EQ(f.base_cutoff, 350.0);
    EXPECT_EQ(f.top_cutoff, 2800.0);
    f.attack_coefficient = 0.5;  // markers: recomputing would overwrite them
    f.wet_trim_gain = 0.25;
    apply_envelope_filter_parameters(f, values);
    EXPECT_EQ(f.attack_coefficient, 0.5);
    EXPECT_EQ(f.wet_trim_gain, 0.25);
    EnvelopeFilterValues changed = values;
    changed[1] = 2;
    apply_envelope_filter_parameters(f, changed);
    EXPECT_EQ(f.top_cutoff, 1400.0);
    // The markers must outlive a change of the span too, as neither value depends on it.
    EXPECT_EQ(f.attack_coefficient, 0.5);
    EXPECT_EQ(f.wet_trim_gain, 0.25);
}

TEST(EnvelopeFilter, AllocatesLocksAndCallsNothingWhileRunning) {
    EnvelopeFilter f = new_envelope_filter(kRate, defaults());
    EnvelopeFilterValues moving = defaults();
    float sink = 0.0f;
    fx_test::expect_real_time([&] {
        for (int n = 0; n < 100000; ++n) {
            // Over the run the sine's argument reaches 10, so the morph sweeps its range more than
            // once, while the low sidechain corner jumps between 0 and 150 Hz every 2000 frames.
            // The left tone's level climbs from 0 to 0.89 every 90 frames, which keeps the
            // detector busy.
            moving[4] = std::sin(n * 1e-4);
            moving[13] = n % 4000 < 2000 ? 0.0 : 150.0;
            apply_envelope_filter_parameters(f, moving);
            const auto out = envelope_filter_frame(f, float(tone(n, 220, 0.01 * (n % 90))), float(tone(n, 330, 0.2)));
            sink += out[0] + out[1];
        }
        reset_envelope_filter(f);
    });
    EXPECT_TRUE(std::isfinite(sink));
}

TEST(EnvelopeFilter, ResetMatchesAFreshInstance) {
    EnvelopeFilterValues v = defaults();
    v[6] = 80;
    v[13] = 120;
    v[14] = 6000;
    EnvelopeFilter used = new_envelope_filter(kRate, v);
    EnvelopeFilterValues other = v;
    other[5] = 1;
    other[17] = 1;
    // The other values are in force for only 100 frames, which leaves the changes in progress for
    // reset to settle, besides the detector and filter states.
    for (int n = 0; n < 5000; ++n) {
        if (n == 4000) apply_envelope_filter_parameters(used, other);
        if (n == 4100) apply_envelope_filter_parameters(used, v);  // direction and listen on their way back
        envelope_filter_frame(used, float(tone(n, 300, 0.9)), float(tone(n, 900, 0.5)));
    }
    reset_envelope_filter(used);
    EnvelopeFilter fresh = new_envelope_filter(kRate, v);
    for (int n = 0; n < 5000; ++n) {
        // The loud half exercises the attack and the quiet half the release. The right channel
        // gets the inverted signal, so a mix-up of the channels would show.
        const float x = float(tone(n, 250, n < 2500 ? 0.9 : 0.01));
        const auto a = envelope_filter_frame(used, x, -x);
        const auto b = envelope_filter_frame(fresh, x, -x);
        // Compares the bytes, which is stricter than ==: it tells -0.0 from 0.0.
        ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof a), 0) << "frame " << n;
    }
}

TEST(EnvelopeFilter, ImpulseDecaysToExactSilence) {
    EnvelopeFilter f = new_envelope_filter(kRate, defaults());
    bool subnormal = false;
    std::array<float, 2> out{};
    // One impulse frame and then ten seconds of silence. A geometric decay never reaches zero by
    // itself until it has gone through the subnormal numbers, so the states have to be set to zero
    // before that.
    for (int n = 0; n < 10 * 48000 + 1; ++n) {
        const float x = n == 0 ? 1.0f : 0.0f;
        out = envelope_filter_frame(f, x, x);
        subnormal = subnormal || fx_test::is_subnormal(out[0]) || fx_test::is_subnormal(out[1]);
        for (std::size_t c = 0; c < 2; ++c) {
            for (double s : {f.sweep[c].ic1, f.sweep[c].ic2, f.protection[c].ic1, f.protection[c].ic2,
                             f.detectors[c].peak, f.detectors[c].mean_square, f.detectors[c].envelope}) {
                subnormal = subnormal || fx_test::is_subnormal(s);
            }
        }
    }
    EXPECT_FALSE(subnormal);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
}

TEST(EnvelopeFilter, CutoffFollowsTheEnvelope) {
    struct Case {
        const char* name;
        double level;  // DC input, linear
        double direction;
        double base_hz;
        double span;
        float rate;
        double expected_hz;
    };
    // -24 dB, about 0.063, the level that puts the cutoff halfway. Halfway is meant in octaves:
    // 350 * 2^1.5 is about 990 Hz, the geometric mean of 350 and 2800.
    const double sensitivity = std::pow(10.0, -24.0 / 20.0);
    // In the last case five octaves above 1800 Hz would be 57600 Hz, far over what a rate of 8000
    // can carry, so the limit of 0.45 * 8000 = 3600 Hz applies instead.
    const Case cases[] = {
        {"silence rests at the base", 0, 0, 350, 3, 48000, 350},
        {"silence rests at the top going down", 0, 1, 350, 3, 48000, 2800},
        {"the sensitivity level sits in the middle", sensitivity, 0, 350, 3, 48000, std::sqrt(350.0 * 2800.0)},
        {"the top stops at 0.45 of the rate", 0, 1, 1800, 5, 8000, 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvelopeFilterValues v = defaults();
        v[0] = c.base_hz;
        v[1] = c.span;
        v[5] = c.direction;
        EnvelopeFilter f = new_envelope_filter(c.rate, v);
        // A constant input gives the detector a level without ripple, so the cutoff can be
        // compared closely once it has settled.
        for (int n = 0; n < 24000; ++n) envelope_filter_frame(f, float(c.level), float(c.level));
        EXPECT_NEAR(f.last_cutoffs[0], c.expected_hz, 1e-4 * c.expected_hz);
        EXPECT_EQ(f.last_cutoffs[0], f.last_cutoffs[1]);
    }
}

// At Q 0.7071 a second-order low or high pass is 3.01 dB down at its cutoff and falls by 40 dB per
// decade, which is where the figures at 100 Hz and 10 kHz come from. A span of 0 makes base and
// top equal, so the level of the probes can't move the cutoff.
TEST(EnvelopeFilter, MorphMovesFromLowPassToHighPass) {
    struct Case {
        double morph;
        double low_db;     // 100 Hz
        double centre_db;  // 1000 Hz
        double high_db;    // 10 kHz
    };
    // A fixed cutoff of 1000 Hz at Q 0.7071 (span 0), all wet.
    const Case cases[] = {{-1, 0, -3.01, -40}, {0, -15, 0, -15}, {1, -40, -3.01, 0}};
    const fx::testing::SineProbe probes[] = {fx::testing::SineProbe(100), fx::testing::SineProbe(1000),
                                             fx::testing::SineProbe(10000)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.morph);
        EnvelopeFilterValues v = defaults();
        v[0] = 1000;
        v[1] = 0;
        v[2] = 0.7071067811865476;
        v[4] = c.morph;
        double gains[3];
        for (std::size_t i = 0; i < 3; ++i) {
            // A new filter for each probe, so that no tone rings on into the next measurement.
            EnvelopeFilter f = new_envelope_filter(kRate, v);
            gains[i] = probes[i].gain_db([&](double x) { return envelope_filter_frame(f, float(x), float(x))[0]; });
        }
        const double expected[3] = {c.low_db, c.centre_db, c.high_db};
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(probes[i].frequency_hz());
            // Figures of 0 and -3.01 are targets to be met within 0.05 dB; the others are upper
            // limits that the gain has to stay below. A new figure in the table falls under the
            // second rule unless it is added here.
            if (expected[i] == 0.0 || expected[i] == -3.01) {
                EXPECT_NEAR(gains[i], expected[i], 0.05);
            } else {
                EXPECT_LT(gains[i], expected[i]);
            }
        }
    }
}

TEST(EnvelopeFilter, DryReturnsTheInputAndListenTheSidechain) {
    for (const double listen : {0.0, 1.0}) {
        SCOPED_TRACE(listen);
        EnvelopeFilterValues v = defaults();
        v[3] = listen == 0.0 ? 0.0 : 1.0;
        v[13] = 150;
        v[14] = 4000;
        v[17] = listen;
        EnvelopeFilter f = new_envelope_filter(kRate, v);
        // A separate sidechain filter with the same corners as v[13] and v[14]. It is fed the same
        // frames from the start, so its state keeps step with the one being listened to.
        FilterPair reference = new_filter_pair(kRate);
        set_filter_pair_corners(reference, 150, 4000, false);
        for (int n = 0; n < 3000; ++n) {
            // The left tone lies between the two corners and the right one under the lower corner,
            // so the channels are filtered differently.
            const float l = float(tone(n, 700, 0.6)), r = float(tone(n, 90, 0.3));
            const auto out = envelope_filter_frame(f, l, r);
            const StereoFrame64 side = run_filter_pair(reference, {l, r});
            if (listen == 0.0) {
                // The dry output must equal the input exactly and without delay. The sidechain is
                // computed in double and leaves as float, so it is only compared closely.
                ASSERT_EQ(out, (std::array{l, r})) << "frame " << n;
            } else {
                ASSERT_NEAR(out[0], side[0], 1e-6) << "frame " << n;
                ASSERT_NEAR(out[1], side[1], 1e-6) << "frame " << n;
            }
        }
    }
}

}  // namespace
}  // namespace fx
