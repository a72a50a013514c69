/*
 * Checks the pattern delay from the outside and through its public state. Each test builds an
 * instance over a layout sized for its longest delay, feeds it impulses, noise or steady levels
 * frame by frame, and looks at the output or at fields such as the tap glides, the envelope and
 * the two delay rings. Parameters travel as one flat array addressed by index, and a change takes
 * effect only when it is applied to a running instance. Tempo is not stored in that array but
 * passed with each call, so two instances being compared must be given the same one.
 */
#include "fx/spatial/pattern_delay.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "studio_test_support.hpp"

namespace fx {
namespace {

constexpr double kRate = 48000.0;

// The 38 values are 14 global ones followed by three for each of eight taps: 14 + 3 x 8 = 38. Tap
// t keeps its time factor at 14 + 3t, its level one further and its pan two further, so tap C (t =
// 2) starts at 20.
PatternDelayValues defaults() { return fx_test::catalogue_defaults<38>(GraphNodeKind::PatternDelay); }

PatternDelay make(const PatternDelayValues& v, double rate = kRate) {
    // The layout result is dereferenced unchecked, so the rate must be one that the layout
    // accepts.
    return new_pattern_delay(*delay_line_layout(kPatternDelayMaximumMs, rate), v);
}

// Only tap C (factor 1, level 1, centred), no feedback, ducking, trim or
// wet filters, fully wet.
PatternDelayValues single_tap() {
    PatternDelayValues v = defaults();
    // Muting the taps by level leaves their factors and pans at the defaults; tap C is then
    // switched back on.
    for (std::size_t t = 0; t < 8; ++t) v[14 + 3 * t + 1] = 0.0;
    v[14 + 3 * 2] = 1.0;
    v[14 + 3 * 2 + 1] = 1.0;
    v[14 + 3 * 2 + 2] = 0.0;
    v[0] = 1.0;
    v[3] = 0.0;
    v[8] = v[9] = 0.0;
    v[10] = 0.0;
    v[13] = 0.0;
    return v;
}

using fx_test::noise;

// The frame at which an impulse on the left comes out largest.
std::size_t impulse_peak(PatternDelay& d, std::size_t frames, double tempo, float* peak_value = nullptr) {
    std::size_t at = 0;
    float peak = 0.0f;
    for (std::size_t n = 0; n < frames; ++n) {
        const float x = n == 0 ? 1.0f : 0.0f;
        const float y = process_pattern_delay_frame(d, x, x, tempo)[0];
        // Frame 0 is skipped so that a dry impulse cannot count as the echo. The strict comparison
        // keeps the earliest of equal peaks, and a silent output returns 0.
        if (n > 0 && std::fabs(y) > peak) {
            peak = std::fabs(y);
            at = n;
        }
    }
    if (peak_value) *peak_value = peak;
    return at;
}

TEST(PatternDelay, BuildsFromTheCatalogueDefaultsOverItsLayout) {
    const PatternDelay d = make(defaults());
    // The longest delay is 6000 ms, or 288000 samples at 48 per millisecond, and the ring holds
    // three more: 288003.
    EXPECT_EQ(d.left.length(), 6000u * 48 + 3);
    EXPECT_EQ(d.right.length(), 6000u * 48 + 3);
    // 24 ms x 48 samples = 1152 frames for one glide.
    EXPECT_EQ(d.ramp_length, 1152u);
    EXPECT_THROW(new_pattern_delay(DelayLineLayout{0, kRate}, defaults()), std::logic_error);
}

TEST(PatternDelay, ASingleTapEchoesAnImpulseAtItsBaseTime) {
    PatternDelay d = make(single_tap());
    float peak = 0.0f;
    // The default base time of 360 ms times factor 1 is 360 x 48 = 17280 frames.
    EXPECT_EQ(impulse_peak(d, 20000, 120.0, &peak), 17280u);
    EXPECT_NEAR(peak, 1.0f, 1e-6f);
}

TEST(PatternDelay, BaseTimeFollowsTheDivisionAndItsLimits) {
    struct Case {
        double base_ms, division, tempo, expected_ms;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Division 2 is three quarters of a beat: 0.75 x 500 ms = 375 ms at tempo 120, which also
    // stands in for a zero, negative or NaN tempo. Divisions above 7 count as 7, and 0.4 counts as
    // 0, which selects the time in milliseconds. The result is held within 20 to 1500 ms, so one
    // beat at tempo 30, 2000 ms, comes out as 1500. A NaN base time falls back to 360.
    for (const Case& c :
         {Case{360, 2, 120, 375}, Case{360, 2, 0, 375}, Case{360, 2, nan, 375}, Case{360, 2, -60, 375},
          Case{360, 1, 60, 1000}, Case{360, 7, 120, 125}, Case{360, 12, 120, 125}, Case{360, 1, 30, 1500},
          Case{10, 0, 120, 20}, Case{2000, 0, 120, 1500}, Case{nan, 0, 120, 360}, Case{360, 0.4, 120, 360}}) {
        SCOPED_TRACE(testing::Message() << c.base_ms << " ms, division " << c.division << ", tempo " << c.tempo);
        EXPECT_DOUBLE_EQ(pattern_delay_base_ms(c.base_ms, c.division, c.tempo), c.expected_ms);
    }
    PatternDelayValues v = single_tap();
    v[2] = 2;  // "1/8D"
    PatternDelay d = make(v);
    // Tempo 0 is read as 120 here too, so the echo lands at 375 x 48 = 18000.
    EXPECT_EQ(impulse_peak(d, 20000, 0.0), 18000u);
}

TEST(PatternDelay, TapHAtFactorFourReadsSixSecondsBack) {
    PatternDelayValues v = single_tap();
    // Tap C has to go silent, or its earlier echo would compete for the peak.
    v[14 + 3 * 2 + 1] = 0.0;
    v[14 + 3 * 7] = 4.0;
    v[14 + 3 * 7 + 1] = 1.0;
    v[14 + 3 * 7 + 2] = 0.0;
    v[1] = 1500;
    PatternDelay d = make(v);
    // 1500 ms x 4 x 48 = 288000 samples, the longest delay the ring is sized for, so this guards
    // the far end of the ring.
    EXPECT_EQ(impulse_peak(d, 290000, 120.0), 288000u);
}

TEST(PatternDelay, PanSharesTheTapBetweenTheChannels) {
    struct Case {
        double pan;
        float left, right;  // for an impulse of 1 left and 0 right
    };
    // With pan p, the left impulse keeps 1 - |p| in its own channel and sends |p| x 0.7071 to the
    // side panned to. At 0.5 that gives 0.5 left and 0.3536 right; at -0.5 both shares meet on the
    // left, 0.8536.
    for (const Case& c : {Case{0, 1, 0}, Case{1, 0, 0.70710677f}, Case{-1, 0.70710677f, 0},
                          Case{0.5, 0.5f, 0.35355339f}, Case{-0.5, 0.5f + 0.35355339f, 0}}) {
        SCOPED_TRACE(c.pan);
        PatternDelayValues v = single_tap();
        v[14 + 3 * 2 + 2] = c.pan;
        PatternDelay d = make(v);
        std::array<float, 2> y{};
        // The loop includes frame 17280, so y is left holding the echo frame itself.
        for (int n = 0; n <= 17280; ++n) y = process_pattern_delay_frame(d, n == 0 ? 1.0f : 0.0f, 0.0f, 120);
        EXPECT_NEAR(y[0], c.left, 1e-6f);
        EXPECT_NEAR(y[1], c.right, 1e-6f);
    }
}

TEST(PatternDelay, ATimeFactorChangeGlidesOverTwentyFourMilliseconds) {
    PatternDelayValues v = single_tap();
    PatternDelay d = make(v);
    for (int n = 0; n < 100; ++n) process_pattern_delay_frame(d, 0.1f, 0.1f, 120);
    v[14 + 3 * 2] = 1.5;
    // The new factor only sets a target: the tap moves from 360 x 48 = 17280 to 540 x 48 = 25920
    // samples during the frames that follow.
    apply_pattern_delay_parameters(d, v);
    std::size_t gliding = 0;
    float previous = -1.0f;
    bool rising = true;
    for (int n = 0; n < 3000; ++n) {
        process_pattern_delay_frame(d, 0.1f, 0.1f, 120);
        const TapGlide& tap = d.taps[2];
        // A weight of exactly 1 means the tap is at rest. Such frames are left out, so the count
        // covers just the glide, during which both end points must stay fixed.
        if (tap.weight == 1.0f) continue;
        ++gliding;
        rising = rising && tap.weight > previous;
        // Starting from -1 lets the first weight pass even if it is 0.
        previous = tap.weight;
        EXPECT_EQ(tap.old_delay, 17280.0);
        EXPECT_EQ(tap.new_delay, 25920.0);
    }
    EXPECT_EQ(gliding, 1152u);
    EXPECT_TRUE(rising);
    // Once finished, the old delay takes the new value, ready to be the start of the next glide.
    EXPECT_EQ(d.taps[2].old_delay, 25920.0);
}

TEST(PatternDelay, BlocksGiveTheFramesOfTheFrameByFramePath) {
    // Each case gives a block length and the index and value pairs to change. In the second, tap A
    // reads 20 ms x 0.05 = 1 ms back, 48 samples, so a block of 37 must still see what was written
    // just before it.
    const fx_test::ValueChangeCase cases[] = {
        {"a new base time and feedback tap, in blocks longer than a sub-block", 300, {{1, 250}, {4, 5}, {3, 0.7}}},
        {"tap A a millisecond back, odd blocks", 37, {{1, 20}, {14, 0.05}, {15, 1}}},
        {"a division at the tempo and new wet filters, one frame at a time", 1, {{2, 3}, {8, 200}, {9, 5000}}},
    };
    for (const fx_test::ValueChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        PatternDelayValues v = defaults();
        v[3] = 0.6;  // feedback
        PatternDelay frames = make(v);
        PatternDelay blocks = make(v);
        // Both instances are already built from the old values. From here v holds the new ones,
        // which the last lambda applies by reference during the run.
        v = fx_test::changed_values(v, c);
        fx_test::expect_blocks_match_frames(
            frames, blocks, 30000, c.block, 9000,
            [](PatternDelay& d, float l, float r) {
                const auto out = process_pattern_delay_frame(d, l, r, 97.0);
                return std::pair(out[0], out[1]);
            },
            fx_test::frames_block([](PatternDelay& d, std::span<const std::array<float, 2>> in,
                                     std::span<std::array<float, 2>> out) {
                process_pattern_delay_frames(d, in, out, 97.0);
            }),
            [&](PatternDelay& d) { apply_pattern_delay_parameters(d, v); });
        // Equal output is not enough: the bookkeeping behind it must agree as well, or the two
        // paths could drift apart later.
        EXPECT_EQ(frames.left.nonzero, blocks.left.nonzero);
        EXPECT_EQ(frames.envelope, blocks.envelope);
    }
}

TEST(PatternDelay, SoftLimitBendsValuesAboveOneTowardsTwo) {
    struct Case {
        float in, out;
    };
    // Up to magnitude 1 a value passes unchanged; beyond that it becomes 2 - 1/|x| with its sign
    // kept, so -4 gives -(2 - 0.25) = -1.75. The curve meets the straight part at 1 and approaches
    // 2 for huge values.
    for (const Case& c : {Case{0.5f, 0.5f}, Case{1.0f, 1.0f}, Case{-1.0f, -1.0f}, Case{2.0f, 1.5f}, Case{-4.0f, -1.75f},
                          Case{1e30f, 2.0f}}) {
        SCOPED_TRACE(c.in);
        EXPECT_FLOAT_EQ(soft_limit_feedback(c.in), c.out);
    }
}

TEST(PatternDelay, FullFeedbackWithFullCrossfeedStaysBounded) {
    PatternDelayValues v = defaults();
    v[3] = 0.94;
    v[5] = 1.0;
    v[6] = 0.0;  // no filters to take energy out of the loop
    v[7] = 0.0;
    v[1] = 20;
    PatternDelay d = make(v);
    std::uint32_t seed = 5;
    // 200 ms of noise in opposite polarity fills the loop; the two seconds after it run on
    // feedback alone.
    for (int n = 0; n < 9600; ++n) {
        const float x = noise(seed);
        process_pattern_delay_frame(d, x, -x, 120);
    }
    float largest = 0.0f;
    for (int n = 0; n < 96000; ++n) {
        const auto y = process_pattern_delay_frame(d, 0.0f, 0.0f, 120);
        ASSERT_TRUE(std::isfinite(y[0]) && std::isfinite(y[1]));
        largest = std::max({largest, std::fabs(d.left.back(1)), std::fabs(d.right.back(1))});
    }
    EXPECT_GT(largest, 0.5f);  // the loop is still ringing
    // 2 is the ceiling of the soft limit.
    EXPECT_LT(largest, 2.0f);
}

TEST(PatternDelay, DuckingLowersTheWetSignalByTheInputLevel) {
    struct Case {
        double depth_db;
        double expected;  // a steady 0.5 in: 0.5 / (1 + (10^(dB/20) - 1) x 0.5)
    };
    // For 12 dB, 10^0.6 is 3.981, so the divisor is 1 + 2.981 x 0.5 = 2.491 and the output 0.5 /
    // 2.491 = 0.2008. A depth of 0 makes the divisor 1.
    for (const Case& c : {Case{0, 0.5}, Case{12, 0.5 / (1.0 + (std::pow(10.0, 0.6) - 1.0) * 0.5)}}) {
        SCOPED_TRACE(c.depth_db);
        PatternDelayValues v = single_tap();
        v[10] = c.depth_db;
        v[1] = 20;
        PatternDelay d = make(v);
        std::array<float, 2> y{};
        // Half a second is far longer than the 20 ms echo and lets the envelope settle on the
        // steady level.
        for (int n = 0; n < 24000; ++n) y = process_pattern_delay_frame(d, 0.5f, 0.5f, 120);
        EXPECT_NEAR(y[0], c.expected, 1e-5);
        EXPECT_NEAR(y[1], c.expected, 1e-5);
    }
}

TEST(PatternDelay, DryWetZeroReturnsTheInputExactly) {
    PatternDelayValues v = defaults();
    v[0] = 0.0;
    // Strong feedback keeps the wet path busy, so any leak into the output would break the exact
    // match.
    v[3] = 0.9;
    PatternDelay d = make(v);
    std::uint32_t seed = 11;
    fx_test::expect_passes_input(40000, seed,
                                 [&](float l, float r) { return process_pattern_delay_frame(d, l, r, 120); });
}

TEST(PatternDelay, ResetMatchesAFreshInstance) {
    PatternDelayValues v = defaults();
    v[9] = 7000;
    PatternDelay used = make(v);
    std::uint32_t seed = 3;
    for (int n = 0; n < 30000; ++n) process_pattern_delay_frame(used, noise(seed), noise(seed), 100);
    PatternDelayValues moved = v;
    moved[14] = 0.25;
    apply_pattern_delay_parameters(used, moved);
    // 500 frames are fewer than the 1152 of a glide, so the old values return while tap A is still
    // moving, and the reset has to clear an unfinished glide as well as the audio.
    for (int n = 0; n < 500; ++n) process_pattern_delay_frame(used, noise(seed), noise(seed), 100);
    apply_pattern_delay_parameters(used, v);
    reset_pattern_delay(used);
    PatternDelay fresh = make(v);
    fx_test::expect_same_output(used, fresh, 40000, seed,
                                [](auto& p, float l, float r) { return process_pattern_delay_frame(p, l, r, 100); });
}

TEST(PatternDelay, AnImpulseDecaysWithoutSubnormals) {
    PatternDelayValues v = defaults();
    v[1] = 20;
    v[3] = 0.6;
    PatternDelay d = make(v);
    const fx_test::ImpulseTail tail = fx_test::impulse_tail(
        20 * 48000, [&](float l, float r) { return process_pattern_delay_frame(d, l, r, 120); },
        [&] {
            // Looks inside the loop, since a subnormal can circulate there without showing in the
            // output.
            return fx_test::is_subnormal(d.envelope) || fx_test::is_subnormal(d.left.back(1)) ||
                   fx_test::is_subnormal(d.right.back(1)) ||
                   fx_test::is_subnormal(d.feedback_filter.low_pass.state_left) ||
                   fx_test::is_subnormal(d.wet.filter.high_pass.state_right);
        });
    EXPECT_FALSE(tail.subnormal);
    // The tail has to reach exact zero, not just a very small number.
    EXPECT_EQ(tail.last[0], 0.0f);
    EXPECT_EQ(tail.last[1], 0.0f);
}

TEST(PatternDelay, AllocatesLocksAndCallsNothingWhileRunning) {
    PatternDelay d = make(defaults());
    PatternDelayValues moving = defaults();
    float sink = 0.0f;
    std::uint32_t seed = 17;
    fx_test::expect_real_time([&] {
        for (int n = 0; n < 100000; ++n) {
            // Integer division makes these two change in steps, while the values below move on
            // every frame, so glides are constantly given new targets. Index 17 is the factor of
            // tap B, running from 0.125 to 3.025.
            moving[2] = n / 10000 % 8;
            moving[4] = n / 7000 % 8;
            moving[7] = 2000 + n % 9000;
            moving[11] = 30 + n % 1000;
            moving[17] = 0.125 + (n % 30) / 10.0;
            apply_pattern_delay_parameters(d, moving);
            const auto y = process_pattern_delay_frame(d, noise(seed), noise(seed), 90 + n % 60);
            sink += y[0] + y[1];
        }
        reset_pattern_delay(d);
    });
    // A NaN or infinity in any frame would stay in the sum, so one check at the end covers the
    // whole run.
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx
