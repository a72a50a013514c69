/*
 * Checks a stereo delay whose two channels have their own times, with feedback, a low cut in the
 * loop, modulation and ducking. Instances are built over a ring layout for the longest delay and
 * driven frame by frame with impulses, steady levels or noise. The tests then compare echo
 * positions, settled levels or internal state with worked values, or with a second instance.
 * Parameters are a flat array of 15 values that must be applied to reach a running instance, while
 * the tempo comes with every processing call.
 */
#include "fx/spatial/studio_stereo_delay.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "studio_test_support.hpp"

namespace fx {
namespace {

constexpr double kRate = 48000.0;

StudioStereoDelayValues defaults() { return fx_test::catalogue_defaults<15>(GraphNodeKind::StereoDelay); }

StudioStereoDelay make(const StudioStereoDelayValues& v) {
    return new_studio_stereo_delay(*delay_line_layout(kStudioStereoDelayMaximumMs, kRate), v);
}

using fx_test::noise;

// Where an impulse on both channels comes out largest, per channel.
std::array<std::size_t, 2> impulse_peaks(StudioStereoDelay& d, std::size_t frames, double tempo) {
    std::array<std::size_t, 2> at{};
    std::array<float, 2> peak{};
    for (std::size_t n = 0; n < frames; ++n) {
        const float x = n == 0 ? 1.0f : 0.0f;
        const auto y = process_studio_stereo_delay_frame(d, x, x, tempo);
        for (std::size_t c = 0; c < 2; ++c) {
            // The first frame is skipped because it may carry the dry impulse. Each channel keeps
            // its own earliest maximum, and one that stays silent reports 0.
            if (n > 0 && std::fabs(y[c]) > peak[c]) {
                peak[c] = std::fabs(y[c]);
                at[c] = n;
            }
        }
    }
    return at;
}

TEST(StudioStereoDelay, BuildsFromTheCatalogueDefaultsOverItsLayout) {
    const StudioStereoDelay d = make(defaults());
    EXPECT_EQ(d.left.length(), 2006u * 48 + 3);
    EXPECT_EQ(d.ramp_length, 1152u);
    // One-pole coefficient for a 95 Hz low cut: 1 - exp(-2 pi x 95 / 48000), about 0.01236.
    EXPECT_NEAR(d.low_cut_coefficient, 1.0 - std::exp(-2.0 * std::numbers::pi * 95 / kRate), 1e-7);
    // A sine of 1 puts the right channel's modulation a quarter cycle from the left.
    EXPECT_DOUBLE_EQ(d.right_phase_sin, 1.0);
}

TEST(StudioStereoDelay, WithoutModulationAnImpulseComesOutAtEachChannelsTime) {
    StudioStereoDelayValues v = defaults();
    v[7] = 0.0;
    // Without feedback there are no repeats, so the largest output is the first echo.
    v[2] = 0.0;
    StudioStereoDelay d = make(v);
    // 340 ms x 48 = 16320 on the left and 435 ms x 48 = 20880 on the right.
    EXPECT_EQ(impulse_peaks(d, 22000, 120), (std::array<std::size_t, 2>{16320, 20880}));
}

TEST(StudioStereoDelay, TimesInBeatsFollowTheTempoWithinTwoSeconds) {
    struct Case {
        double ms, beats, tempo, expected;
    };
    // A beat count of 0 selects the time in milliseconds; otherwise the time is beats x 60000 /
    // tempo, held within 1 to 2000 ms. Four beats at 60 would be 4000 and give 2000, while 0.01
    // beats at 1000 would be 0.6 and give 1. Tempo 0 counts as 120, so one beat is 500 ms.
    for (const Case& c : {Case{340, 0.5, 120, 250}, Case{340, 0.5, 30, 1000}, Case{340, 4, 60, 2000},
                          Case{340, 0, 60, 340}, Case{340, 0.01, 1000, 1}, Case{340, 1, 0, 500}}) {
        SCOPED_TRACE(testing::Message() << c.beats << " beats at " << c.tempo);
        EXPECT_DOUBLE_EQ(studio_delay_time_ms(c.ms, c.beats, c.tempo), c.expected);
    }
    StudioStereoDelayValues v = defaults();
    v[7] = 0.0;
    v[2] = 0.0;
    v[13] = 0.5;
    StudioStereoDelay d = make(v);
    // Index 13 sets the beats of the left channel, so only that one is checked: 250 ms x 48 =
    // 12000.
    EXPECT_EQ(impulse_peaks(d, 22000, 120)[0], 12000u);
}

TEST(StudioStereoDelay, FeedbackLowCutZeroLetsASteadyLevelRecirculate) {
    struct Case {
        double low_cut;
        double settled;  // a steady 0.5 with feedback 0.5
    };
    // With feedback 0.5 a steady 0.5 builds up to 0.5 / (1 - 0.5) = 1. A low cut removes the
    // constant level from the loop, which leaves only the first pass, 0.5.
    for (const Case& c : {Case{0, 1.0}, Case{95, 0.5}}) {
        SCOPED_TRACE(c.low_cut);
        StudioStereoDelayValues v = defaults();
        // Delays of 1 ms are 48 samples, so 96000 frames hold 2000 passes round the loop, plenty
        // for the level to settle.
        v[0] = v[1] = 1;
        v[2] = 0.5;
        v[3] = 0;
        v[4] = c.low_cut;
        v[7] = 0;
        v[12] = 1;
        StudioStereoDelay d = make(v);
        std::array<float, 2> y{};
        for (int n = 0; n < 96000; ++n) y = process_studio_stereo_delay_frame(d, 0.5f, 0.5f, 120);
        EXPECT_NEAR(y[0], c.settled, 1e-4);
        if (c.low_cut == 0) {
            // A cut of 0 switches the filter off, so its state must never have moved.
            EXPECT_EQ(d.channels[0].low_cut_state, 0.0f);
        }
    }
}

TEST(StudioStereoDelay, DuckingLowersTheWetSignalByTheInputLevel) {
    struct Case {
        double depth_db, expected;
    };
    // 12 dB gives a divisor of 1 + 2.981 x 0.5 = 2.491 and an output of about 0.2008. Modulation
    // can stay at its default because a constant level reads the same at any delay.
    for (const Case& c : {Case{0, 0.5}, Case{12, 0.5 / (1.0 + (std::pow(10.0, 0.6) - 1.0) * 0.5)}}) {
        SCOPED_TRACE(c.depth_db);
        StudioStereoDelayValues v = defaults();
        v[0] = v[1] = 1;
        v[2] = 0;
        v[9] = c.depth_db;
        v[12] = 1;
        StudioStereoDelay d = make(v);
        std::array<float, 2> y{};
        for (int n = 0; n < 24000; ++n) y = process_studio_stereo_delay_frame(d, 0.5f, 0.5f, 120);
        EXPECT_NEAR(y[0], c.expected, 1e-5);
    }
}

TEST(StudioStereoDelay, ADelayChangeGlidesOverTwentyFourMilliseconds) {
    StudioStereoDelayValues v = defaults();
    StudioStereoDelay d = make(v);
    for (int n = 0; n < 100; ++n) process_studio_stereo_delay_frame(d, 0.1f, 0.1f, 120);
    v[0] = 500;
    apply_studio_stereo_delay_parameters(d, v);
    std::size_t gliding = 0;
    for (int n = 0; n < 3000; ++n) {
        process_studio_stereo_delay_frame(d, 0.1f, 0.1f, 120);
        // A weight of 1 means at rest, so this counts the frames still gliding; 24 ms x 48 = 1152
        // are expected.
        gliding += d.channels[0].glide.weight != 1.0f;
    }
    EXPECT_EQ(gliding, 1152u);
    EXPECT_EQ(d.channels[0].glide.new_delay, 24000.0);
    // Only the left time was changed, so the right channel must not start a glide.
    EXPECT_EQ(d.channels[1].glide.weight, 1.0f);
}

TEST(StudioStereoDelay, DryWetZeroReturnsTheInputExactly) {
    StudioStereoDelayValues v = defaults();
    v[12] = 0;
    // High feedback keeps the delay lines full, so a wet signal leaking into the output would be
    // noticed.
    v[2] = 0.9;
    StudioStereoDelay d = make(v);
    std::uint32_t seed = 8;
    fx_test::expect_passes_input(40000, seed,
                                 [&](float l, float r) { return process_studio_stereo_delay_frame(d, l, r, 120); });
}

TEST(StudioStereoDelay, ResetMatchesAFreshInstance) {
    StudioStereoDelayValues v = defaults();
    // With ducking on, an envelope left over from the noise would change the output after the
    // reset.
    v[9] = 6;
    v[11] = 1.5;
    StudioStereoDelay used = make(v);
    std::uint32_t seed = 4;
    for (int n = 0; n < 30000; ++n) process_studio_stereo_delay_frame(used, noise(seed), noise(seed), 120);
    reset_studio_stereo_delay(used);
    // Built only after the reset, from the same values, and then fed the same noise as the used
    // instance.
    StudioStereoDelay fresh = make(v);
    fx_test::expect_same_output(used, fresh, 40000, seed, [](auto& p, float l, float r) {
        return process_studio_stereo_delay_frame(p, l, r, 120);
    });
}

TEST(StudioStereoDelay, AnImpulseDecaysWithoutSubnormals) {
    StudioStereoDelayValues v = defaults();
    v[0] = 5;
    v[1] = 7;
    // At 0.9 per pass, the 7 ms channel makes about 1428 passes in 10 s, and 0.9^1428 is near
    // 1e-65, below the smallest float. The signal has to cross the subnormal range on the way, so
    // it must be flushed to zero there.
    v[2] = 0.9;
    StudioStereoDelay d = make(v);
    const fx_test::ImpulseTail tail = fx_test::impulse_tail(
        10 * 48000, [&](float l, float r) { return process_studio_stereo_delay_frame(d, l, r, 120); },
        [&] {
            // The ring and filter states are examined too, because a subnormal inside the loop
            // need not appear in the output.
            bool subnormal = fx_test::is_subnormal(d.envelope) || fx_test::is_subnormal(d.left.back(1));
            for (const StudioDelayChannel& ch : d.channels) {
                subnormal =
                    subnormal || fx_test::is_subnormal(ch.low_cut_state) || fx_test::is_subnormal(ch.high_cut_state);
            }
            return subnormal;
        });
    EXPECT_FALSE(tail.subnormal);
    EXPECT_EQ(tail.last[0], 0.0f);
    EXPECT_EQ(tail.last[1], 0.0f);
}

TEST(StudioStereoDelay, AllocatesLocksAndCallsNothingWhileRunning) {
    StudioStereoDelay d = make(defaults());
    StudioStereoDelayValues moving = defaults();
    float sink = 0.0f;
    std::uint32_t seed = 21;
    fx_test::expect_real_time([&] {
        for (int n = 0; n < 100000; ++n) {
            // Evaluated left to right in integers: n / 5000 steps from 0 to 19, so the time goes
            // from 1 to 951 ms in steps of 50.
            moving[0] = 1 + n / 5000 * 50;
            moving[4] = n % 3000;
            moving[8] = n % 180;
            // Stays 0 for the first 20000 frames, so the millisecond time applies; after that the
            // left channel follows 0.5 to 2 beats.
            moving[13] = (n / 20000) * 0.5;
            apply_studio_stereo_delay_parameters(d, moving);
            const auto y = process_studio_stereo_delay_frame(d, noise(seed), noise(seed), 120);
            sink += y[0] + y[1];
        }
        reset_studio_stereo_delay(d);
    });
    // Any NaN or infinity would persist in the sum, so checking once at the end is enough.
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx
