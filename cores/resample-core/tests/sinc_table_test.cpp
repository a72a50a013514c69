/*
 * Tests the windowed sinc table from its construction to its use on stereo input. The table is
 * first checked as a filter, through its tap sums, its peak and its frequency response, and then
 * through interpolation of signals with known answers. The interpolation checks rest on the filter
 * properties: unit sums keep a constant level, and a peak at tap 15 makes fraction 0 read that
 * frame. The mapping of channel layouts to a left and right sample is checked separately, without
 * a table.
 */
#include "resample/sinc_table.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace resample {
namespace {

// Response of row 0 (centred on tap 15) at `cycles` per source frame.
double row0_response(const SincTable& table, double cycles) {
    // This is the cosine part of the Fourier sum taken about tap 15. For taps symmetric around
    // that centre the sine parts cancel, so the sum is the whole response; at 0 cycles it is
    // simply the sum of the taps.
    double sum = 0.0;
    for (int j = 0; j < kSincTableTaps; ++j) {
        sum += table.rows[0][j] * std::cos(2.0 * std::numbers::pi * cycles * (j - 15));
    }
    return sum;
}

TEST(SincTable, RowsSumToOneAndRowZeroPeaksAtTheReadFrame) {
    for (double ratio : {0.5, 1.0, 1.5, 4.0}) {
        SCOPED_TRACE(ratio);
        const auto table = build_sinc_table(ratio);
        ASSERT_TRUE(table.has_value());
        for (const auto& row : table->rows) {
            double sum = 0.0;
            for (float tap : row) sum += tap;
            EXPECT_NEAR(sum, 1.0, 32 * std::numeric_limits<float>::epsilon());  // 32 rounded taps
        }
        // The strict comparison keeps the earliest of equal taps, so a result of 15 also means
        // that no earlier tap is as large.
        int peak = 0;
        for (int j = 0; j < kSincTableTaps; ++j) {
            if (table->rows[0][j] > table->rows[0][peak]) peak = j;
        }
        EXPECT_EQ(peak, 15);
    }
}

// The cutoff is 0.9 / max(ratio, 1) of Nyquist: the response is one half there.
TEST(SincTable, CutoffFollowsTheReadRatio) {
    const struct Case {
        std::string name;
        double ratio;
        double cutoff;
    } cases[] = {
        {"reading slower", 0.5, 0.9},
        {"unit rate", 1.0, 0.9},
        {"reading twice as fast", 2.0, 0.45},
        {"reading four times as fast", 4.0, 0.225},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto table = build_sinc_table(c.ratio);
        ASSERT_TRUE(table.has_value());
        EXPECT_DOUBLE_EQ(table->cutoff, c.cutoff);
        // 32 Blackman-windowed taps: the edge is about 0.2 cycles wide around
        // the half-amplitude point, which sits at the cutoff.
        const double edge = c.cutoff / 2.0;
        // Nyquist is 0.5 cycles per source frame, hence the halving: a cutoff of 0.9 puts the edge
        // at 0.45, and 0.225 puts it at 0.1125.
        EXPECT_NEAR(row0_response(*table, edge), 0.5, 0.02);
        // The pass-band point must not fall below 0 cycles. At ratio 4 the edge of 0.1125 is too
        // low, so this check is skipped there.
        if (edge >= 0.12) {
            EXPECT_GT(row0_response(*table, edge - 0.12), 0.98);
        }
        // The stop-band point must stay at or below Nyquist. An edge of 0.45 would put it at 0.57,
        // so only ratios 2 and 4 are checked, at 0.345 and 0.2325.
        if (edge + 0.12 <= 0.5) {
            EXPECT_LT(std::abs(row0_response(*table, edge + 0.12)), 0.02);
        }
    }
}

TEST(SincTable, NoTableForUnusableRatios) {
    // The smallest denormal is positive and finite, yet it must be refused too, so testing for a
    // sign and for finiteness is not enough.
    for (double ratio : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::denorm_min()}) {
        SCOPED_TRACE(ratio);
        EXPECT_FALSE(build_sinc_table(ratio).has_value());
    }
}

TEST(SincInterpolateStereo, KnownInputs) {
    const auto table = build_sinc_table(1.0).value();
    // The 33rd sample leaves room for two 32-frame windows that lie one frame apart.
    std::array<float, 33> ramp{};
    std::array<float, 33> wave{};
    for (int i = 0; i < 33; ++i) {
        ramp[i] = 0.01f * static_cast<float>(i);
        wave[i] = static_cast<float>(0.5 * std::sin(0.3 * i));
    }
    const std::span<const float, 32> ramp_now(ramp.data(), 32);
    const std::span<const float, 32> wave_now(wave.data(), 32);
    const std::span<const float, 32> ramp_next(ramp.data() + 1, 32);
    const std::span<const float, 32> wave_next(wave.data() + 1, 32);

    std::array<float, 32> constant{};
    constant.fill(0.75f);
    const auto [cl, cr] = sinc_interpolate_stereo(table, constant, constant, 0.0);
    EXPECT_NEAR(cl, 0.75f, 1e-6f);  // taps sum to 1 up to float rounding
    EXPECT_NEAR(cr, 0.75f, 1e-6f);

    // Fraction 1 reads the next frame, which is fraction 0 of the shifted input.
    const auto at_one = sinc_interpolate_stereo(table, ramp_now, wave_now, 1.0);
    const auto next = sinc_interpolate_stereo(table, ramp_next, wave_next, 0.0);
    EXPECT_NEAR(at_one.first, next.first, 1e-6f);
    EXPECT_NEAR(at_one.second, next.second, 1e-6f);
    // The shifted window starts at wave[1], so its tap 15 falls on wave[16].
    EXPECT_NEAR(next.second, wave[16], 1e-3f);  // row 0 is nearly a unit impulse at tap 15

    const struct Case {
        std::string name;
        double fraction;
        double same_as;
    } clamped[] = {
        {"NaN reads as 0", std::numeric_limits<double>::quiet_NaN(), 0.0},
        {"infinity reads as 0", std::numeric_limits<double>::infinity(), 0.0},
        {"below 0 clamps to 0", -0.5, 0.0},
        {"above 1 clamps to 1", 3.0, 1.0},
    };
    for (const auto& c : clamped) {
        SCOPED_TRACE(c.name);
        // The pairs are compared exactly, which also catches a NaN leaking into the result, since
        // NaN never equals itself.
        EXPECT_EQ(sinc_interpolate_stereo(table, ramp_now, wave_now, c.fraction),
                  sinc_interpolate_stereo(table, ramp_now, wave_now, c.same_as));
    }
}

TEST(StereoFramePair, EveryLayout) {
    using L = pcm::ChannelLayout;
    // In frame 1 of the interleaved four-channel case the samples are 5, 6, 7, 8: left is (5 + 7)
    // / 2 = 6 and right (6 + 8) / 2 = 7. The planar case holds two frames per channel, so frame 0
    // reads 1, 3, 5, 7 and gives 3 and 5. These averages are exact in float, so no tolerance is
    // needed.
    const struct Case {
        std::string name;
        pcm::AudioBuffer buffer;
        std::uint64_t frame;
        std::pair<float, float> expected;
    } cases[] = {
        {"mono duplicates", {L::mono(), {0.1f, 0.2f}, 48000}, 1, {0.2f, 0.2f}},
        {"one of n channels duplicates", {L::channels(1), {0.1f, 0.2f}, 48000}, 0, {0.1f, 0.1f}},
        {"interleaved stereo", {L::stereo(), {1, 2, 3, 4}, 48000}, 1, {3.0f, 4.0f}},
        {"planar stereo", {L::stereo(), {1, 2, 3, 4}, 48000, true}, 1, {2.0f, 4.0f}},
        {"four channels average even left, odd right", {L::channels(4), {1, 2, 3, 4, 5, 6, 7, 8}, 48000}, 1,
         {6.0f, 7.0f}},
        {"planar four channels", {L::channels(4), {1, 2, 3, 4, 5, 6, 7, 8}, 48000, true}, 0, {3.0f, 5.0f}},
        {"three channels: two left, one right", {L::channels(3), {1, 10, 3}, 48000}, 0, {2.0f, 10.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stereo_frame_pair(c.buffer, c.frame), c.expected);
    }
}

}  // namespace
}  // namespace resample
