/*
 * Checks an equalizer with a single bell whose gain is lowered when its band gets loud. Tests of
 * the response send a steady sine into each channel, wait until the detector and filters have
 * settled, and compare the measured gain with a static bell or with the set range. Others check
 * that unchanged values aren't recomputed, that reset equals a new instance, and that the tail
 * ends in exact silence. Listening is compared with a separate band filter.
 */
#include "fx/dynamics/equalizer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include "studio_test_support.hpp"

namespace fx {
namespace {

constexpr float kRate = 48000.0f;

// By index, v[0] and v[1] shape the bell and the detected band, v[2] is the static gain in dB,
// v[3] the range in dB, v[5] the ratio, v[11] the stereo link and v[12] the listen switch.
DynamicEqValues defaults() { return fx_test::catalogue_defaults<13>(GraphNodeKind::DynamicEq); }

double tone(int n, double hz, double amplitude) {
    return amplitude * std::sin(2.0 * std::numbers::pi * hz * n / kRate);
}

// Each gain is relative to that channel's own input amplitude, so 0 dB means unchanged however
// quiet the input was.
struct Response {
    double left_db;
    double right_db;
};

// The steady gains of sines at `hz` (whole cycles in 0.1 s) of the given
// amplitudes, measured over 0.1 s after `settle` frames.
Response measure(DynamicEqualizer& eq, double hz, double left, double right, int settle = 9600) {
    std::complex<double> sums[2] = {0.0, 0.0};
    for (int n = 0; n < settle + 4800; ++n) {
        const double x[2] = {tone(n, hz, left), tone(n, hz, right)};
        const auto out = dynamic_eq_frame(eq, float(x[0]), float(x[1]));
        if (n < settle) continue;
        // Correlates with the probe frequency alone, so other components don't count. With whole
        // cycles in the 4800 frames the sum is half the amplitude times 4800: 50 Hz gives 5
        // cycles, while 55 Hz would give 5.5 and a wrong gain.
        const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi * hz * n / kRate);
        sums[0] += double(out[0]) * w;
        sums[1] += double(out[1]) * w;
    }
    auto gain = [](std::complex<double> s, double amplitude) {
        // Undoes that half and the 4800 before comparing with the input.
        return 20.0 * std::log10(2.0 * std::abs(s) / 4800.0 / amplitude);
    };
    return {gain(sums[0], left), gain(sums[1], right)};
}

TEST(DynamicEqualizer, UnchangedValuesComputeNothingAgain) {
    const DynamicEqValues values = defaults();
    DynamicEqualizer eq = new_dynamic_equalizer(kRate, values);
    // The slope is 1 - 1 / ratio: 0.6 for the default ratio of 2.5, and 0.75 for the 4 set further
    // down.
    EXPECT_FLOAT_EQ(eq.slope, 0.6f);
    eq.slope = 0.5f;  // markers: recomputing would overwrite them
    eq.attack_coefficient = 0.25f;
    apply_dynamic_eq_node_parameters(eq, values);
    EXPECT_EQ(eq.slope, 0.5f);
    EXPECT_EQ(eq.attack_coefficient, 0.25f);
    DynamicEqValues changed = values;
    changed[5] = 4;
    apply_dynamic_eq_node_parameters(eq, changed);
    EXPECT_FLOAT_EQ(eq.slope, 0.75f);
    // The attack doesn't depend on the ratio, so its marker must still be there.
    EXPECT_EQ(eq.attack_coefficient, 0.25f);
}

TEST(DynamicEqualizer, AllocatesLocksAndCallsNothingWhileRunning) {
    DynamicEqualizer eq = new_dynamic_equalizer(kRate, defaults());
    DynamicEqValues moving = defaults();
    float sink = 0.0f;
    fx_test::expect_real_time([&] {
        for (int n = 0; n < 100000; ++n) {
            // The frequency moves from 2000 to 3499 Hz and the static gain from -4 to 4 dB on
            // successive frames, so the bell is redone constantly. The left tone at 2800 Hz keeps
            // the band loud meanwhile.
            moving[0] = 2000 + n % 1500;
            moving[2] = (n % 9) - 4.0;
            apply_dynamic_eq_node_parameters(eq, moving);
            const auto out = dynamic_eq_frame(eq, float(tone(n, 2800, 0.7)), float(tone(n, 300, 0.2)));
            sink += out[0] + out[1];
        }
        reset_dynamic_equalizer(eq);
    });
    EXPECT_TRUE(std::isfinite(sink));
}

TEST(DynamicEqualizer, ResetMatchesAFreshInstance) {
    DynamicEqualizer used = new_dynamic_equalizer(kRate, defaults());
    // The loud 2800 Hz tone leaves the left detector and its gain reduction active, so reset has
    // something to undo.
    for (int n = 0; n < 5000; ++n) dynamic_eq_frame(used, float(tone(n, 2800, 0.9)), float(tone(n, 900, 0.5)));
    reset_dynamic_equalizer(used);
    DynamicEqualizer fresh = new_dynamic_equalizer(kRate, defaults());
    for (int n = 0; n < 5000; ++n) {
        const float x = float(tone(n, 2500, 0.9) + tone(n, 400, 0.1));
        const auto a = dynamic_eq_frame(used, x, -x);
        const auto b = dynamic_eq_frame(fresh, x, -x);
        ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof a), 0) << "frame " << n;
    }
}

TEST(DynamicEqualizer, ImpulseDecaysToExactSilence) {
    DynamicEqualizer eq = new_dynamic_equalizer(kRate, defaults());
    bool subnormal = false;
    std::array<float, 2> out{};
    // Ten seconds after the impulse the output has to be exactly zero, and no state may have been
    // subnormal in any frame on the way.
    for (int n = 0; n < 10 * 48000 + 1; ++n) {
        const float x = n == 0 ? 1.0f : 0.0f;
        out = dynamic_eq_frame(eq, x, x);
        subnormal = subnormal || fx_test::is_subnormal(out[0]) || fx_test::is_subnormal(out[1]);
        for (const DynamicEqChannel& ch : eq.channels) {
            for (double s : {ch.detector.ic1, ch.detector.ic2, ch.bell.ic1, ch.bell.ic2, ch.mean_square}) {
                subnormal = subnormal || fx_test::is_subnormal(s);
            }
            // The loop above works in double. A subnormal float becomes an ordinary number when
            // widened to double, so a float state has to be tested outside it.
            subnormal = subnormal || fx_test::is_subnormal(ch.envelope);
        }
    }
    EXPECT_FALSE(subnormal);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
}

// The dynamics can be switched off in two ways: a range of 0 leaves no room for movement, and a
// ratio of 1 makes the slope 1 - 1/1 = 0. The loud input of 0.8 would otherwise set off a
// reduction and pull the curve away from the plain 5 dB bell.
TEST(DynamicEqualizer, WithoutDynamicsItIsTheStaticBell) {
    struct Case {
        double range;
        double ratio;
    };
    const double frequencies[] = {50, 100, 250, 500, 1000, 2000, 2800, 3500, 5000, 8000, 12000, 18000};
    for (const Case c : {Case{0, 2.5}, Case{-6, 1}}) {
        SCOPED_TRACE(testing::Message() << "range " << c.range << " ratio " << c.ratio);
        DynamicEqValues v = defaults();
        v[2] = 5;  // static gain
        v[3] = c.range;
        v[5] = c.ratio;
        for (const double hz : frequencies) {
            SCOPED_TRACE(hz);
            DynamicEqualizer eq = new_dynamic_equalizer(kRate, v);
            const Response r = measure(eq, hz, 0.8, 0.8);
            EXPECT_NEAR(r.left_db, bell_response_db(kRate, v[0], v[1], 5, hz), 0.05);
        }
    }
}

// An amplitude of 0.5 is about -6 dB, some 18 dB over a threshold of -24 dB. A slope of 0.6 would
// ask for nearly 11 dB of cut, so the range of 6 dB decides the result. Half a second is allowed
// for settling.
TEST(DynamicEqualizer, LoudBandSettlesAtTheRange) {
    DynamicEqualizer eq = new_dynamic_equalizer(kRate, defaults());
    EXPECT_NEAR(measure(eq, 2800, 0.5, 0.5, 24000).left_db, -6.0, 0.1);
}

// Linked, the quiet right channel is cut by the same 6 dB as the loud left one. Unlinked, its own
// level is too low to cause a cut and it stays at 0 dB.
TEST(DynamicEqualizer, StereoLinkSharesTheLouderChannelsGain) {
    struct Case {
        double link;
        double right_db;
    };
    for (const Case c : {Case{1, -6}, Case{0, 0}}) {
        SCOPED_TRACE(c.link);
        DynamicEqValues v = defaults();
        v[11] = c.link;
        DynamicEqualizer eq = new_dynamic_equalizer(kRate, v);
        const Response r = measure(eq, 2800, 0.5, 0.001, 24000);  // the right one 36 dB under the threshold
        EXPECT_NEAR(r.left_db, -6.0, 0.1);
        EXPECT_NEAR(r.right_db, c.right_db, 0.1);
    }
}

TEST(DynamicEqualizer, ListenPlaysTheBand) {
    DynamicEqValues v = defaults();
    v[12] = 1;
    DynamicEqualizer eq = new_dynamic_equalizer(kRate, v);
    // A separate filter set from the same v[0] and v[1] and fed the same samples from the first
    // frame on, so that the states stay in step.
    StateVariableFilter band = state_filter_new(kRate);
    state_filter_set(band, v[0], v[1]);
    for (int n = 0; n < 3000; ++n) {
        const float x = float(tone(n, 2000, 0.9) + tone(n, 200, 0.3));
        const float want = float(band.k * state_filter_step(band, x).band);
        // The tolerance leaves room for rounding to float; there is no settling time, so listening
        // must be in force from the first frame.
        ASSERT_NEAR(dynamic_eq_frame(eq, x, x)[0], want, 1e-6) << "frame " << n;
    }
}

}  // namespace
}  // namespace fx
