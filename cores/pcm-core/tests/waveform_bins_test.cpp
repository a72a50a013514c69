/*
 * Tests the reduction of interleaved samples to a pyramid of bins holding a frame range, peak and
 * rms. Most tests go through overview(), which lays out the bins for an announced frame count,
 * feeds the samples packet by packet in order and finishes them into levels, finest first. ramp()
 * supplies samples of differing magnitude, and ranges() reduces a level to its frame ranges. The
 * error cases and merge_waveform_bins are called directly.
 */
#include "pcm/waveform_bins.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace pcm {
namespace {

using Range = std::pair<std::uint64_t, std::uint64_t>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Mono ramp whose magnitude grows with the frame index; odd frames negative.
std::vector<float> ramp(std::uint64_t frames) {
    std::vector<float> samples(frames);
    // The factor i + 1 keeps the first sample nonzero, so each sample adds to the squares; ten
    // samples end at -0.5.
    for (std::uint64_t i = 0; i < frames; ++i) samples[i] = (i % 2 ? -0.05f : 0.05f) * static_cast<float>(i + 1);
    return samples;
}

// Packet sizes count samples, not frames, and together must not exceed samples.size(), because
// subspan does no clamping. An empty list means one packet with everything. Needs nonzero
// requested and channels, as the bins are dereferenced even after a failed expectation.
WaveformLevels overview(std::uint64_t total, std::uint64_t requested, std::uint64_t channels,
                        const std::vector<float>& samples, std::vector<std::size_t> packet_samples = {}) {
    auto bins = new_waveform_bins(total, requested, channels);
    EXPECT_TRUE(bins.has_value());
    if (packet_samples.empty()) packet_samples.push_back(samples.size());
    std::size_t at = 0;
    for (std::size_t n : packet_samples) {
        accumulate_waveform_levels(*bins, std::span(samples).subspan(at, n));
        at += n;
    }
    return finish_waveform_bins(std::move(*bins));
}

// Drops peak and rms so that layout tests compare frame ranges alone.
std::vector<Range> ranges(const std::vector<WaveformLevel>& level) {
    std::vector<Range> out;
    for (const WaveformLevel& entry : level) out.emplace_back(entry.start_frame, entry.end_frame);
    return out;
}

TEST(WaveformBins, ErrorsHaveTheirTexts) {
    EXPECT_EQ(new_waveform_bins(10, 0, 1).error(), WaveformBinsError::NoBins);
    EXPECT_EQ(new_waveform_bins(10, 4, 0).error(), WaveformBinsError::NoChannels);
    EXPECT_EQ(message(WaveformBinsError::NoBins), "waveform needs at least one bin");
    EXPECT_EQ(message(WaveformBinsError::NoChannels), "waveform needs at least one channel");
}

// Level 0 layout for announced and delivered frame counts, whatever the packet split.
TEST(WaveformBins, BinLayout) {
    struct Case {
        std::string name;
        std::uint64_t total;
        std::uint64_t requested;
        std::uint64_t delivered;
        // Samples per packet; the input is mono, so these are also frames.
        std::vector<std::size_t> packets;
        std::vector<Range> expected;
    };
    // Inner edges that fall between frames move up: 10 frames in 4 bins gives 2.5, 5 and 7.5,
    // hence 3, 5 and 8. The split {1, 3, 4, 2} has packets that straddle the edges at 3 and 5.
    const Case cases[] = {
        {"10 frames in 4 bins", 10, 4, 10, {10}, {{0, 3}, {3, 5}, {5, 8}, {8, 10}}},
        {"10 frames in 4 bins, packets across edges", 10, 4, 10, {1, 3, 4, 2}, {{0, 3}, {3, 5}, {5, 8}, {8, 10}}},
        {"more bins than frames", 7, 1000, 7, {7}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}},
        {"fewer frames than announced", 10, 4, 4, {2, 2}, {{0, 3}, {3, 4}}},
        {"more frames than announced go to the last bin", 4, 2, 7, {3, 4}, {{0, 2}, {2, 7}}},
        {"zero announced frames lay out one bin", 0, 8, 3, {3}, {{0, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WaveformLevels levels = overview(c.total, c.requested, 1, ramp(c.delivered), c.packets);
        // front() on an empty vector is undefined, so the test has to stop here.
        ASSERT_FALSE(levels.empty());
        EXPECT_EQ(ranges(levels.front()), c.expected);
    }
}

TEST(WaveformBins, PacketSplitDoesNotChangeTheOverview) {
    const std::vector<float> stereo = ramp(26);
    // The 26 samples are 13 stereo frames, and each packet holds an even count, so no frame is
    // cut. The comparison has no tolerance.
    EXPECT_EQ(overview(13, 5, 2, stereo), overview(13, 5, 2, stereo, {2, 6, 4, 14}));
}

TEST(WaveformBins, PyramidMergesPairsUpToOneEntry) {
    const std::vector<float> samples = ramp(10);
    const WaveformLevels levels = overview(10, 5, 1, samples);
    std::vector<std::size_t> sizes;
    for (const auto& level : levels) sizes.push_back(level.size());
    // An odd entry at the end moves up alone: 5 gives two pairs and a single, 3 gives 2, then 1.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{5, 3, 2, 1}));
    EXPECT_EQ(ranges(levels[1]), (std::vector<Range>{{0, 4}, {4, 8}, {8, 10}}));

    const WaveformLevel& whole = levels.back().front();
    EXPECT_EQ(whole.start_frame, 0u);
    EXPECT_EQ(whole.end_frame, 10u);
    // The peak is a magnitude; it comes from the last sample, -0.5.
    EXPECT_EQ(whole.peak, 0.5f);
    double squares = 0.0;
    for (float x : samples) squares += static_cast<double>(x) * x;
    // The pyramid adds the squares in another order than this loop.
    EXPECT_FLOAT_EQ(whole.rms, static_cast<float>(std::sqrt(squares / 10.0)));
}

// Peak and rms of single bins: every sample of the first frames fills bin 0.
TEST(WaveformBins, BinValues) {
    struct Case {
        std::string name;
        std::uint64_t channels;
        std::vector<float> samples;
        float peak;
        float rms;
    };
    // Skipped samples also leave the rms divisor: 0.5 with a NaN gives sqrt(0.25 / 1) = 0.5, not
    // sqrt(0.25 / 2). With no finite sample the result is 0 instead of 0 / 0. The stereo case
    // divides by samples, not frames: (0.36 + 0.64) / 2 = 0.5 under the root.
    const Case cases[] = {
        {"silence", 1, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f},
        {"NaN is skipped", 1, {0.5f, kNaN}, 0.5f, 0.5f},
        {"infinity is skipped", 2, {kInf, -0.25f, 0.25f, -kInf}, 0.25f, 0.25f},
        {"only non-finite samples", 1, {kNaN, kNaN}, 0.0f, 0.0f},
        {"stereo rms over all channels", 2, {0.6f, -0.8f}, 0.8f, static_cast<float>(std::sqrt(0.5))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t frames = c.samples.size() / c.channels;
        const WaveformLevels levels = overview(frames, 1, c.channels, c.samples);
        ASSERT_EQ(levels.size(), 1u);
        ASSERT_EQ(levels[0].size(), 1u);
        // Skipped samples still count as delivered frames, so the range covers them.
        EXPECT_EQ(levels[0][0].end_frame, frames);
        EXPECT_EQ(levels[0][0].peak, c.peak);
        // rms goes through f64 and is rounded once to f32.
        EXPECT_FLOAT_EQ(levels[0][0].rms, c.rms);
    }
}

// Ten frames are announced, but the only packet is empty.
TEST(WaveformBins, NothingDeliveredGivesNoLevels) { EXPECT_TRUE(overview(10, 4, 2, {}).empty()); }

TEST(WaveformBins, MergeGroupsWithSmallerLastGroup) {
    std::vector<WaveformBin> bins;
    for (std::uint64_t i = 0; i < 7; ++i) bins.push_back({static_cast<double>(i), i, 1, static_cast<float>(i % 4)});
    const std::vector<WaveformBin> merged = merge_waveform_bins(bins, 3);
    // The first three fields add up and the last keeps the largest: inputs 3, 4 and 5 give 12, 12,
    // 3 and max(3, 0, 1) = 3. Input 6 is left over and forms its own group.
    const std::vector<WaveformBin> expected = {{3.0, 3, 3, 2.0f}, {12.0, 12, 3, 3.0f}, {6.0, 6, 1, 2.0f}};
    EXPECT_EQ(merged, expected);
    // A group size of 0 returns the bins unchanged.
    EXPECT_EQ(merge_waveform_bins(bins, 0), bins);
}

}  // namespace
}  // namespace pcm
