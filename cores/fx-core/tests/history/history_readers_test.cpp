/*
 * Checks the fractional-delay readers of SampleHistory against results obtained another way:
 * stored samples, formulas that interpolation reproduces, or a frame-by-frame read. Most tests
 * fill a 64-frame ring from a function of the delay, so the expected value at a delay is that
 * function itself. The run test instead keeps two identical rings and compares block reads with
 * single reads made between pushes. The order of reads and pushes matters there, since every push
 * moves all delays by one frame. Other tests cover the limits on a delay and the mixing of old and
 * new taps.
 */
#include "fx/history/history_readers.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace fx {
namespace {

// The last delay is 62 for a cubic read, which also needs the two frames behind it, and 63 for a
// linear read, which needs one.
constexpr std::size_t kLength = 64;

// A history whose sample d frames back is value(d) for d = 1..kLength.
SampleHistory history_of(const std::function<double(double)>& value) {
    SampleHistory h = new_history_buffer(kLength);
    // Pushes the oldest sample first, so value(64) goes in first and value(1) ends up newest.
    // Exactly kLength pushes fill every slot. The unsigned counter ends the loop at 0 and never
    // wraps.
    for (std::size_t d = kLength; d >= 1; --d) h.push(static_cast<float>(value(static_cast<double>(d))));
    return h;
}

// Values that f32 holds exactly, so that reads show only the interpolation.
double ramp(double d) { return 3.0 * d - 40.0; }
double quadratic(double d) { return (d - 20.0) * (d - 20.0) / 4.0; }

// With no fractional part the interpolation must drop out entirely, so the comparison is exact.
// The sine gives neighbouring frames different values, which exposes a read that is one frame off.
TEST(HistoryReaders, WholeDelaysReturnTheStoredSample) {
    const SampleHistory h = history_of([](double d) { return std::sin(d * 1.7) * 100.0; });
    for (std::size_t k = 1; k <= kLength - 2; ++k) {
        EXPECT_EQ(read_history_cubic(h, static_cast<double>(k)), h.back(k)) << k;
        EXPECT_EQ(read_history_linear(h, static_cast<double>(k)), h.back(k)) << k;
    }
}

TEST(HistoryReaders, CubicReadsReproduceAQuadraticAndLinearReadsARamp) {
    const SampleHistory curved = history_of(quadratic);
    const SampleHistory straight = history_of(ramp);
    // From 2 frames: the cubic read at k = 1 would lean on the slot the next
    // write replaces.
    for (double d = 2.0; d <= kLength - 2; d += 0.125) {
        SCOPED_TRACE(d);
        // f32 rounding of the result.
        EXPECT_NEAR(read_history_cubic(curved, d), quadratic(d), 1e-6 * std::max(1.0, quadratic(d)));
        // Linear reads are held to the ramp only: halfway between two frames of the quadratic, a
        // straight line lies 1/16 above the curve, far outside this tolerance.
        EXPECT_NEAR(read_history_linear(straight, d), ramp(d), 1e-6 * std::max(1.0, std::fabs(ramp(d))));
        EXPECT_NEAR(spatial_cubic_read(straight, d), ramp(d), 1e-6 * std::max(1.0, std::fabs(ramp(d))));
    }
}

// A block read must give, bit for bit, what reading and then pushing one frame at a time gives.
// The block is read either wholly before the run's pushes or wholly after them, and the matching
// reach function says whether the ring holds all the samples needed.
TEST(HistoryReaders, CubicReadsAlongARunAreTheReadsEachPushSees) {
    struct Case {
        const char* name;
        bool ahead;          // read before the run's pushes, else after them
        std::size_t pushed;  // before the run, from write index 0
        double delay;
        std::size_t frames;
    };
    constexpr std::size_t kRing = 300;
    // The limits come from the four frames a cubic read uses, from one nearer than the whole delay
    // to two farther. After 64 pushes, delay 234.75 needs frame 234 + 2 + 64 = 300, the oldest one
    // kept. Read ahead, delay 65.5 needs for its last frame 65 - 1 - 63 = 1, the newest sample
    // already written. For the wraps, 290 pushes plus a run of 51 pass the end at 300.
    const Case cases[] = {
        {"after: a run inside the ring", false, 500, 40.25, 64},
        {"after: the nearest delay, odd frames", false, 450, 2.5, 33},
        {"after: the farthest delay", false, 400, kRing - 2.0 - 64 + 0.75, 64},
        {"after: a run across the ring's end", false, 290, 17.125, 51},
        {"after: a long run across the ring's end", false, 240, 3.875, 181},
        {"after: one frame", false, 123, 9.5, 1},
        {"ahead: the nearest delay", true, 500, 65.5, 64},
        {"ahead: the farthest delay, odd frames", true, 450, kRing - 2.0 + 0.25, 37},
        {"ahead: a run across the ring's end", true, 310, 70.5, 64},
        {"ahead: a long run across the ring's end", true, 310, 190.375, 181},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleHistory framed = new_history_buffer(kRing);
        // The amplitude changes with a period of seven, so a read from a wrong slot is unlikely to
        // match by chance.
        for (std::size_t i = 0; i < c.pushed; ++i) framed.push(static_cast<float>(std::sin(0.37 * i) * (1 + i % 7)));
        // The copy starts with the same samples and write position, so any later difference comes
        // from the way of reading.
        SampleHistory run = framed;
        const SplitDelay s = cubic_delay(framed, c.delay);
        std::vector<float> expected(c.frames), got(c.frames);
        if (c.ahead) {
            // Has to run before the loop below, while run still lacks the block's samples.
            ASSERT_TRUE(cubic_reads_ahead_reach(run, s, c.frames));
            cubic_reads_ahead(run, s, got);
        } else {
            ASSERT_TRUE(cubic_reads_reach(run, s, c.frames));
        }
        for (std::size_t i = 0; i < c.frames; ++i) {
            const auto x = static_cast<float>(std::cos(1.3 * i) * 5.0);
            // Reads before pushing, so the delay is counted from the sample before this frame's
            // own input.
            expected[i] = read_history_cubic(framed, s);
            framed.push(x);
            run.push(x);
        }
        // All pushes are done by now, so this read has to look past them to find what each frame
        // saw.
        if (!c.ahead) cubic_reads_before_pushes(run, s, got);
        for (std::size_t i = 0; i < c.frames; ++i) {
            // Comparing bit patterns also tells 0.0 from -0.0, which a float comparison treats as
            // equal.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(expected[i]), std::bit_cast<std::uint32_t>(got[i])) << i;
        }
    }
    SampleHistory h = new_history_buffer(kRing);
    // Each refusal lies just past a limit. Delay 1.5 needs frame 0, the slot about to be replaced.
    // Delay 291 over 8 frames needs frame 291 + 2 + 8 = 301 of 300. Read ahead, delay 8.5 needs
    // for its eighth frame a sample that is not yet pushed.
    EXPECT_FALSE(cubic_reads_reach(h, cubic_delay(h, 1.5), 8));
    EXPECT_FALSE(cubic_reads_reach(h, cubic_delay(h, kRing - 2.0 - 7), 8));
    EXPECT_FALSE(cubic_reads_ahead_reach(h, cubic_delay(h, 8.5), 8));
}

// Too long a delay reads the farthest frame each reader can serve: 62 for cubic, 63 for linear.
// Negative and NaN delays read as 0; a NaN must be caught before any conversion to an integer
// index, which C++ leaves undefined.
TEST(HistoryReaders, DelaysOutsideTheHistoryAreLimitedToIt) {
    const SampleHistory h = history_of(ramp);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(read_history_cubic(h, 1e9), h.back(kLength - 2));
    EXPECT_EQ(read_history_linear(h, 1e9), h.back(kLength - 1));
    EXPECT_EQ(read_history_linear(h, -3.0), read_history_linear(h, 0.0));
    EXPECT_EQ(read_history_cubic(h, nan), read_history_cubic(h, 0.0));
}

TEST(HistoryReaders, ModulatedReadsStayWithinTwoAndTwiceTheBaseLessTwo) {
    const SampleHistory h = history_of(ramp);
    struct Case {
        double modulation;
        double delay;
        double read_at;
    };
    // With base 10 the read point stays in 2 to 18, so a modulation of 8 just reaches the end and
    // 100 is cut to it. With base 2 the range shrinks to the single point 2, and modulation has no
    // effect.
    const Case cases[] = {
        {0.0, 10.0, 10.0}, {3.25, 10.0, 13.25}, {-7.5, 10.0, 2.5}, {-8.0, 10.0, 2.0}, {-100.0, 10.0, 2.0},
        {8.0, 10.0, 18.0}, {100.0, 10.0, 18.0},  {5.0, 2.0, 2.0},   {-5.0, 2.0, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "m " << c.modulation << ", d " << c.delay);
        const ModulatedRead read = bounded_modulated_read(h, c.modulation, c.delay);
        EXPECT_FLOAT_EQ(read.linear, static_cast<float>(ramp(c.read_at)));
        EXPECT_FLOAT_EQ(read.cubic, static_cast<float>(ramp(c.read_at)));
    }
    // On a ramp both readers agree, so only a curve shows that the two results are not swapped: at
    // 10.5 the quadratic is 22.5625, while the linear read gives 22.625.
    const SampleHistory curved = history_of(quadratic);
    const ModulatedRead both = bounded_modulated_read(curved, 0.5, 10.0);
    EXPECT_EQ(both.cubic, read_history_cubic(curved, 10.5));
    EXPECT_EQ(both.linear, read_history_linear(curved, 10.5));
}

// A base of 1.5 would put the upper bound, 2 * 1.5 - 2 = 1, below the lower bound of 2. The check
// ends the process, so it needs a death test, not a catch.
TEST(HistoryReadersDeathTest, AModulatedBaseBelowTwoFramesBreaksTheContract) {
    const SampleHistory h = history_of(ramp);
    EXPECT_DEATH(bounded_modulated_read(h, 0.0, 1.5), "delay >= 2");
}

TEST(HistoryReaders, GlidedAndScaledTapsReadWhereTheyShould) {
    const SampleHistory left = history_of(ramp);
    // The right channel is the left one negated, so reading the wrong channel flips the sign.
    const SampleHistory right = history_of([](double d) { return -ramp(d); });
    const auto at = [](double d) { return static_cast<float>(ramp(d)); };
    // Each tap holds the old delay, the new delay and how far the glide has come: 1 reads the new
    // delay alone, and 0.25 takes the old value plus a quarter of the difference.
    const std::array<TapGlide, 3> taps{TapGlide{4.0, 8.0, 1.0f}, TapGlide{4.0, 8.0, 0.25f}, TapGlide{10.5, 20.25, 0.5f}};
    struct Case {
        const char* name;
        std::function<float()> read;
        float expected;
    };
    // Scaled cubic reads round the scaled delay before adding the offset: 8 * 1.3 = 10.4 gives 10
    // + 0.25. Scaled linear reads do not round: 20.25 * 2 + 0.5 = 41. Whole-sample reads round to
    // a frame: 10.5 * 1.1 = 11.55 gives 12, and 22.275 gives 22. A tap choice {0, 2, 0.75} mixes
    // tap 0 with tap 2, each first mixed by its own glide.
    const Case cases[] = {
        {"cubic tap at its new delay", [&] { return read_tap_glide_cubic(left, right, taps[0]).first; }, at(8)},
        {"cubic tap gliding", [&] { return read_tap_glide_cubic(left, right, taps[1]).first; }, at(4) + 0.25f * (at(8) - at(4))},
        {"cubic tap, right channel", [&] { return read_tap_glide_cubic(left, right, taps[1]).second; }, -(at(4) + 0.25f * (at(8) - at(4)))},
        {"linear tap at its new delay", [&] { return read_tap_glide_linear(taps, left, 0); }, at(8)},
        {"linear tap gliding", [&] { return read_tap_glide_linear(taps, left, 2); }, at(10.5) + 0.5f * (at(20.25) - at(10.5))},
        {"tap choice settled", [&] { return read_tap_pair(left, right, {0, 2, 1.0f}, taps).first; }, read_tap_glide_linear(taps, left, 2)},
        {"tap choice gliding", [&] { return read_tap_pair(left, right, {0, 2, 0.75f}, taps).second; },
         read_tap_glide_linear(taps, right, 0) + 0.75f * (read_tap_glide_linear(taps, right, 2) - read_tap_glide_linear(taps, right, 0))},
        {"scaled cubic at the new delay", [&] { return read_scaled_tap_cubic(left, taps[0], 1.3, 0.25); }, at(std::round(8 * 1.3) + 0.25)},
        {"scaled cubic fading reads the old delay only", [&] { return read_scaled_tap_cubic(left, taps[1], 1.3, 0.25); }, at(std::round(4 * 1.3) + 0.25)},
        {"scaled linear mixes both", [&] { return read_scaled_tap_linear(left, taps[2], 2.0, 0.5); },
         at(21.5) + 0.5f * (at(41.0) - at(21.5))},
        {"scaled whole samples mix both", [&] { return read_scaled_tap_sample(left, taps[2], 1.1); },
         left.back(12) + 0.5f * (left.back(22) - left.back(12))},
        {"stereo linear reads one frame further", [&] { return read_history_linear_stereo(left, right, 6.5).second; }, -at(7.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.read(), c.expected);
    }
}

}  // namespace
}  // namespace fx
