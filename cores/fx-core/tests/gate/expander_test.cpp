/*
 * Drives the expander frame by frame at 48 kHz and checks both its output and its inner state:
 * detectors, coefficients, delay storage. The tests take the catalogue defaults or gate_values,
 * overwrite entries of the value array by index, and build an expander for one lookahead variant.
 * Later changes go through apply_expander_node_parameters, and reset_expander has to leave the
 * instance like a new one. Square waves serve as level probes because their constant magnitude
 * makes the expected decibels simple arithmetic. One test compares against ffmpeg and skips itself
 * when that is not installed.
 */
#include "fx/gate/expander.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "run_program.hpp"
#include "studio_test_support.hpp"

namespace fx {
namespace {

constexpr double kRate = 48000.0;

// The parameters are known here only by index: 5 is the attack, 6 the hold in milliseconds, 11 and
// 12 the sidechain filter corners in Hz, 13 the stereo link, 14 listen, and 15 at 0 gives the dry
// signal.
ExpanderValues catalogue_defaults() { return fx_test::catalogue_defaults<16>(GraphNodeKind::Expander); }

// Threshold -40, ratio 3, knee 0, hysteresis 4, maximum attenuation 30, peak
// detection without decay, sidechain filter off.
ExpanderValues gate_values() {
    // Entries not set below keep their catalogue defaults. HoldCountsTheLookahead depends on this
    // for the hold of 1200 frames.
    ExpanderValues v = catalogue_defaults();
    v[0] = -40;
    v[1] = 3;
    v[2] = 0;
    v[3] = 30;
    v[4] = 4;
    v[8] = 0;
    v[9] = 0;
    v[11] = v[12] = 0;
    return v;
}

// An amplitude of 0.01 gives -40. Zero gives minus infinity, so an output that is silent by
// mistake fails the EXPECT_NEAR checks.
double db(double x) { return 20.0 * std::log10(x); }

// Forty frames up and forty down make 600 Hz at kRate. A peak detector sees the same level on each
// frame.
float square(int n, double amplitude) { return static_cast<float>((n / 40) % 2 ? -amplitude : amplitude); }

// Covers state that may never show in the output. A new field that decays towards zero must be
// added here, or ImpulseDecaysToExactSilence will not notice it.
bool has_subnormal(const Expander& e) {
    auto sub = [](double x) { return fx_test::is_subnormal(x); };
    for (const GateDetector& d : e.detectors) {
        if (sub(d.attenuation) || sub(d.target_attenuation)) return true;
    }
    const FilterStage* stages[] = {&e.sidechain_filter.high_pass, &e.sidechain_filter.low_pass};
    for (const FilterStage* s : stages) {
        if (sub(s->state_left) || sub(s->state_right)) return true;
    }
    for (float x : e.lookahead.storage) {
        if (fx_test::is_subnormal(x)) return true;
    }
    return sub(e.peak_left) || sub(e.peak_right) || sub(e.mean_square_left) || sub(e.mean_square_right) ||
           sub(e.listen.current);
}

TEST(Expander, UnchangedValuesComputeNothingAgain) {
    const ExpanderValues defaults = catalogue_defaults();
    Expander e = new_expander(kRate, 1, defaults);
    // Variant 1 looks ahead 2 ms, 96 frames, with four floats stored per frame. The hold is 25 ms,
    // 1200 frames, plus the lookahead.
    EXPECT_EQ(e.lookahead.frames, 96u);
    EXPECT_EQ(e.lookahead.storage.size(), 4u * 96u);
    EXPECT_EQ(e.hold_length, 1200u + 96u);
    e.attack_coefficient = 0.5;  // a marker: recomputing would overwrite it
    apply_expander_node_parameters(e, defaults);
    EXPECT_EQ(e.attack_coefficient, 0.5);
    ExpanderValues changed = defaults;
    // Only the hold changes, to 50 x 48 = 2400 frames, so the marker in the attack coefficient has
    // to survive.
    changed[6] = 50;
    apply_expander_node_parameters(e, changed);
    EXPECT_EQ(e.attack_coefficient, 0.5);
    EXPECT_EQ(e.hold_length, 2400u + 96u);
    // A changed attack does replace the marker, and an attack of zero means a coefficient of 1:
    // the full step in one frame.
    changed[5] = 0;
    apply_expander_node_parameters(e, changed);
    EXPECT_EQ(e.attack_coefficient, 1.0);
}

TEST(Expander, AllocatesLocksAndCallsNothingWhileRunning) {
    const ExpanderValues defaults = catalogue_defaults();
    Expander e = new_expander(kRate, 3, defaults);
    ExpanderValues moving = defaults;
    float sink = 0.0f;
    auto run = [&] {
        for (int n = 0; n < 100000; ++n) {
            // The filter corner moves every 1000 frames and listen switches every 15000, so the
            // checked loop includes parameter updates, not just steady processing.
            moving[11] = n % 2000 < 1000 ? 80.0 : 120.0;
            moving[14] = n % 30000 < 15000 ? 0.0 : 1.0;
            apply_expander_node_parameters(e, moving);
            const auto out = expander_frame(e, square(n, 0.01 * (n % 7)), static_cast<float>(std::sin(n * 0.01)));
            sink += out[0] + out[1];
        }
        // Inside the lambda on purpose: the reset has to meet the same real-time demands as the
        // frames.
        reset_expander(e);
    };
    fx_test::expect_real_time(run);
    EXPECT_TRUE(std::isfinite(sink));
}

TEST(Expander, ResetMatchesAFreshInstance) {
    ExpanderValues values = catalogue_defaults();
    values[11] = 120;
    values[12] = 9000;
    values[14] = 0.0;
    Expander used = new_expander(kRate, 2, values);
    ExpanderValues moved = values;
    moved[11] = 300;
    moved[14] = 1.0;
    for (int n = 0; n < 3000; ++n) {
        // The detour leaves altered filter and listen state behind. The values must be back in
        // place before the reset, since the fresh instance is built from them.
        if (n == 1000) apply_expander_node_parameters(used, moved);
        if (n == 1500) apply_expander_node_parameters(used, values);  // listen on its way back
        expander_frame(used, square(n, 0.3), square(n + 13, 0.002));
    }
    reset_expander(used);
    Expander fresh = new_expander(kRate, 2, values);
    for (int n = 0; n < 4000; ++n) {
        // A loud burst followed by a signal at about -60 dB, so that the comparison covers more
        // than one level.
        const float l = n < 200 ? square(n, 0.5) : static_cast<float>(0.001 * std::sin(n * 0.05));
        const auto a = expander_frame(used, l, -l);
        const auto b = expander_frame(fresh, l, -l);
        // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 would count as
        // different.
        ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof a), 0) << "frame " << n;
    }
}

TEST(Expander, ImpulseDecaysToExactSilence) {
    for (std::uint8_t variant : {0, 3}) {
        SCOPED_TRACE(int(variant));
        Expander e = new_expander(kRate, variant, catalogue_defaults());
        bool subnormal = false;
        std::array<float, 2> out{};
        // Ten seconds of silence after the impulse. Subnormals are looked for on every frame,
        // while the exact zero is required only of the last one.
        for (int n = 0; n < 10 * 48000 + 1; ++n) {
            const float x = n == 0 ? 1.0f : 0.0f;
            out = expander_frame(e, x, x);
            subnormal = subnormal || fx_test::is_subnormal(out[0]) || fx_test::is_subnormal(out[1]) || has_subnormal(e);
        }
        EXPECT_FALSE(subnormal);
        EXPECT_EQ(out[0], 0.0f);
        EXPECT_EQ(out[1], 0.0f);
    }
}

TEST(Expander, DryOrListenReturnsTheDelayedInputOrSidechain) {
    struct Case {
        std::uint8_t variant;
        std::size_t delay;
        double listen;
    };
    const Case cases[] = {{0, 0, 0}, {1, 96, 0}, {2, 240, 0}, {3, 480, 0}, {0, 0, 1}, {3, 480, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "variant " << int(c.variant) << " listen " << c.listen);
        ExpanderValues v = catalogue_defaults();
        v[11] = 200;
        v[12] = 5000;
        v[14] = c.listen;
        v[15] = 0;
        Expander e = new_expander(kRate, c.variant, v);
        FilterPair reference = new_filter_pair(kRate);
        // The same corners as entries 11 and 12, so this pair reproduces the sidechain that listen
        // makes audible.
        set_filter_pair_corners(reference, 200, 5000, false);
        std::vector<std::array<float, 2>> expected;
        for (int n = 0; n < 2000; ++n) {
            const float l = static_cast<float>(0.4 * std::sin(n * 0.07));
            const float r = square(n, 0.002);
            const StereoFrame64 side = run_filter_pair(reference, {l, r});
            expected.push_back(c.listen == 1.0 ? std::array{static_cast<float>(side[0]), static_cast<float>(side[1])}
                                               : std::array{l, r});
            const auto out = expander_frame(e, l, r);
            // The output lags by the lookahead and is zero until then: with variant 1, frame 96
            // returns expected[0]. The comparison also keeps the unsigned subtraction from
            // wrapping.
            const std::array<float, 2> want =
                n >= static_cast<int>(c.delay) ? expected[n - c.delay] : std::array<float, 2>{0, 0};
            ASSERT_EQ(out, want) << "frame " << n;
        }
    }
}

// The steady output level of a square wave, measured over its last cycles.
double settled_level_db(Expander& e, double amplitude) {
    double peak = 0.0;
    for (int n = 0; n < 48000; ++n) {
        const float x = square(n, amplitude);
        const auto out = expander_frame(e, x, x);
        // The first 40000 frames are left for settling; the remaining 8000 hold 100 full cycles.
        if (n >= 40000) peak = std::max(peak, std::fabs(double(out[0])));
    }
    return db(peak);
}

TEST(Expander, SettlesBelowThresholdByTheRatioAndTheCap) {
    struct Case {
        double input_db;
        double ratio;
        double expected_db;
    };
    // With the threshold at -40, an input of -45 lies 5 dB under it and lands 3 x 5 = 15 dB under.
    // At -60 the ratio alone would give -100, but the cap of 30 dB stops it at -90.
    const Case cases[] = {{-45, 3, -55}, {-60, 3, -90}, {-60, 1, -60}, {-20, 3, -20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input_db << " dBFS, ratio " << c.ratio);
        ExpanderValues v = gate_values();
        v[1] = c.ratio;
        Expander e = new_expander(kRate, 0, v);
        EXPECT_NEAR(settled_level_db(e, std::pow(10.0, c.input_db / 20.0)), c.expected_db, 0.1);
        if (c.ratio == 1.0) {
            EXPECT_EQ(e.detectors[2].attenuation, 0.0);
        }
    }
}

TEST(Expander, SettlesWhereFfmpegsGateSettles) {
    for (const double input_db : {-45.0, -60.0}) {
        SCOPED_TRACE(input_db);
        const double amplitude = std::pow(10.0, input_db / 20.0);
        std::vector<float> input(48000);
        for (std::size_t n = 0; n < input.size(); ++n) input[n] = square(static_cast<int>(n), amplitude);
        // The settings of gate_values in linear terms: 0.01 is -40 dB, 0.0316 about -30 dB, and a
        // knee of 1 is a hard one.
        const fx_test::ProgramRun peer = fx_test::run_ffmpeg_filter(
            "agate=threshold=0.01:ratio=3:range=0.0316:knee=1:detection=peak", input, 1, 48000);
        // Has to come before the exit code assertion, which would turn a missing program into a
        // failure.
        if (peer.exit_code == -1) GTEST_SKIP() << "ffmpeg is not installed";
        ASSERT_EQ(peer.exit_code, 0) << peer.errors;
        ASSERT_EQ(peer.output.size(), input.size());
        double peer_peak = 0.0;
        for (std::size_t n = 40000; n < peer.output.size(); ++n)
            peer_peak = std::max(peer_peak, std::fabs(double(peer.output[n])));
        Expander e = new_expander(kRate, 0, gate_values());
        EXPECT_NEAR(settled_level_db(e, amplitude), db(peer_peak), 0.2);
    }
}

TEST(Expander, HysteresisKeepsTheGateAsItWas) {
    struct Case {
        double start_db;  // opens the gate when above the threshold
        bool open;
    };
    for (const Case c : {Case{-20, true}, Case{-60, false}}) {
        SCOPED_TRACE(c.start_db);
        ExpanderValues v = gate_values();
        // A hold would keep the gate open by itself and hide a wrong closing threshold.
        v[6] = 0;  // no hold
        Expander e = new_expander(kRate, 0, v);
        const double start = std::pow(10.0, c.start_db / 20.0);
        for (int n = 0; n < 100; ++n) expander_frame(e, static_cast<float>(start), static_cast<float>(start));
        for (int n = 0; n < 5000; ++n) {
            // Swings between -43.5 and -40.5 dB, inside the band from -44 to -40, so neither
            // threshold is crossed.
            const double level_db = -42.0 + 1.5 * std::sin(n * 0.01);  // between T - H and T
            const float x = static_cast<float>(std::pow(10.0, level_db / 20.0));
            expander_frame(e, x, x);
            ASSERT_EQ(e.detectors[2].open, c.open) << "frame " << n;
        }
    }
}

TEST(Expander, HoldCountsTheLookahead) {
    struct Case {
        std::uint8_t variant;
        int hold_frames;
    };
    // Variant 2 looks ahead 240 frames, and 1200 + 240 = 1440.
    for (const Case c : {Case{0, 1200}, Case{2, 1440}}) {
        SCOPED_TRACE(int(c.variant));
        Expander e = new_expander(kRate, c.variant, gate_values());
        for (int n = 0; n < 100; ++n) expander_frame(e, 0.5f, 0.5f);
        int open_frames = 0;
        // The bound turns a gate that never closes into a failed expectation instead of an endless
        // loop.
        while (open_frames < 5000) {
            expander_frame(e, 0.0f, 0.0f);
            if (!e.detectors[2].open) break;
            ++open_frames;
        }
        EXPECT_EQ(open_frames, c.hold_frames);
    }
}

TEST(Expander, StereoLinkSharesOrSeparatesTheAttenuation) {
    struct Case {
        double link;
        double left_db;
        double right_db;
    };
    // Left far above the threshold, right 20 dB under it: linked, both follow
    // the louder channel; unlinked, the right one is capped at 30 dB.
    for (const Case c : {Case{1, 0, 0}, Case{0, 0, 30}}) {
        SCOPED_TRACE(c.link);
        ExpanderValues v = gate_values();
        v[13] = c.link;
        Expander e = new_expander(kRate, 0, v);
        // The right channel sits at -60 dB. The ratio asks for 20 x (3 - 1) = 40 dB of attenuation
        // there, which the cap cuts to 30.
        for (int n = 0; n < 48000; ++n) expander_frame(e, square(n, 0.5), square(n, 0.001));
        const auto a = expander_channel_attenuation(e);
        EXPECT_NEAR(a[0], c.left_db, 0.01);
        EXPECT_NEAR(a[1], c.right_db, 0.01);
    }
}

}  // namespace
}  // namespace fx
