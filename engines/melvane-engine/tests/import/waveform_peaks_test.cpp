/*
 * Measures waveform peaks from sample buffers built in memory and compares the results across
 * forms of the same audio. Interleaved, planar and split channels must give equal overviews, with
 * the interleaved result as the reference. The last test changes parts of a preview and checks
 * that measuring just those parts again, starting from an earlier measure, matches a whole new
 * one. The samples are chosen so that mixing up channels or frames would show in the peaks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/import/waveform.hpp"

namespace engine {
namespace {

// `planar` tells how `samples` is laid out: false for left and right in turn, true for the whole
// left channel followed by the whole right one.
pcm::AudioBuffer stereo(std::vector<float> samples, bool planar) {
    return {pcm::ChannelLayout::stereo(), std::move(samples), 48000, planar};
}

TEST(WaveformPeaks, BinCountsOutsideTheRangeAreRefused) {
    const pcm::AudioBuffer buffer{pcm::ChannelLayout::mono(), {0.5f, -0.25f}, 48000};
    for (const std::uint64_t bins : {std::uint64_t{0}, std::uint64_t{65537}}) {
        SCOPED_TRACE(bins);
        const auto overview = compute_waveform_peaks(buffer, bins);
        ASSERT_FALSE(overview);
        EXPECT_EQ(overview.error().message(), "invalid input: waveform requires 1 to 65536 bins");
    }
}

// Asking for 65536 bins of five frames is allowed and gives five bins, each starting at its own
// frame. Peaks are magnitudes, so -0.25 is reported as 0.25.
TEST(WaveformPeaks, MoreBinsThanFramesGiveOneBinPerFrame) {
    const pcm::AudioBuffer buffer{pcm::ChannelLayout::mono(), {0.5f, -0.25f, 1.0f, 0.0f, -0.75f}, 44100};
    const auto overview = compute_waveform_peaks(buffer, 65536);
    ASSERT_TRUE(overview) << overview.error().message();
    EXPECT_EQ(overview->frames_measured, 5u);
    EXPECT_EQ(overview->sample_rate, 44100u);
    ASSERT_FALSE(overview->levels.empty());
    const std::vector<float> peaks{0.5f, 0.25f, 1.0f, 0.0f, 0.75f};
    ASSERT_EQ(overview->levels.front().size(), peaks.size());
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        EXPECT_EQ(overview->levels.front()[i].start_frame, i);
        EXPECT_EQ(overview->levels.front()[i].peak, peaks[i]);
    }
    EXPECT_EQ(overview->levels.back().size(), 1u);
}

TEST(WaveformPeaks, APlanarBufferGivesTheOverviewOfItsInterleavedCopy) {
    // Left rises while right falls, so reading planar samples as frames
    // would move the peaks between bins.
    const pcm::AudioBuffer interleaved = stereo({0.1f, -0.9f, 0.2f, -0.8f, 0.3f, -0.7f, 0.4f, -0.6f}, false);
    const pcm::AudioBuffer planar = stereo({0.1f, 0.2f, 0.3f, 0.4f, -0.9f, -0.8f, -0.7f, -0.6f}, true);
    for (const std::uint64_t bins : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{4}}) {
        SCOPED_TRACE(bins);
        const auto expected = compute_waveform_peaks(interleaved, bins);
        const auto overview = compute_waveform_peaks(planar, bins);
        ASSERT_TRUE(expected && overview);
        EXPECT_EQ(overview->frames_measured, 4u);
        EXPECT_EQ(*overview, *expected);
    }
    const auto first_bin = compute_waveform_peaks(planar, 2);
    ASSERT_TRUE(first_bin);
    // The first of two bins covers frames 0 and 1, whose largest magnitude is 0.9 from the right
    // channel. Reading the planar samples as pairs would see 0.1 to 0.4 there and give 0.4.
    EXPECT_EQ(first_bin->levels.front().front().peak, 0.9f);
}

TEST(WaveformPeaks, ASplitPreviewGivesTheBinsOfItsInterleavedForm) {
    // Longer than one block of the split reading, with channels that differ.
    constexpr std::size_t kFrames = 10001;
    pcm::AudioBuffer interleaved = stereo(std::vector<float>(2 * kFrames), false);
    for (std::size_t f = 0; f < kFrames; ++f) {
        // Left stays at or above zero and right at or below it, with patterns that repeat after
        // 1000 and 997 frames. A measure that skipped a channel or dropped the sign wrongly would
        // not match.
        interleaved.samples[2 * f] = static_cast<float>((f * 37) % 1000) / 1000.0f;
        interleaved.samples[2 * f + 1] = -static_cast<float>((f * 91) % 997) / 997.0f;
    }
    const playback::PreviewChannels split = playback::split_preview_channels(interleaved);
    ASSERT_TRUE(split.split());
    // 10001 frames do not divide evenly by 7 or 420, so bin edges need rounding, and 65536 is more
    // than the frames there are.
    for (const std::uint64_t bins : {std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{420}, std::uint64_t{65536}}) {
        SCOPED_TRACE(bins);
        const auto expected = compute_waveform_peaks(interleaved, bins);
        const auto overview = compute_waveform_peaks(split, bins);
        ASSERT_TRUE(expected && overview);
        EXPECT_EQ(*overview, *expected);
    }
    // A mono buffer goes through the same split form and must keep the overview of the plain
    // buffer.
    const pcm::AudioBuffer mono{pcm::ChannelLayout::mono(), {0.5f, -0.25f, 1.0f}, 44100};
    const auto whole = compute_waveform_peaks(playback::split_preview_channels(mono), 2);
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, *compute_waveform_peaks(mono, 2));

    // The two sides disagree in rate, 48000 against 44100 Hz, and in length, 10001 against 3
    // frames.
    const playback::PreviewChannels mismatched{split.left, playback::split_preview_channels(mono).left};
    const auto refused = compute_waveform_peaks(mismatched, 2);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "invalid input: preview channels must be mono buffers of one rate and length");
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// A preview changed in a few stretches, measured again from the last
// overview's bins, has the overview a whole measure gives it.
TEST(PreviewOverview, ARemeasureOfTheChangedBinsEqualsAWholeMeasure) {
    // 200001 frames over 420 bins is about 476.2 frames a bin, so the edges do not fall at a fixed
    // step.
    constexpr std::size_t kFrames = 200001;
    pcm::AudioBuffer stereo{pcm::ChannelLayout::stereo(), std::vector<float>(2 * kFrames), 48000, false};
    // Magnitudes stay below 0.5, so the 0.9 written later raises the peak of each bin it touches.
    for (std::size_t f = 0; f < kFrames; ++f) {
        stereo.samples[2 * f] = static_cast<float>((f * 37) % 1000) / 2000.0f;
        stereo.samples[2 * f + 1] = -static_cast<float>((f * 91) % 997) / 1994.0f;
    }
    struct Case {
        const char* name;
        bool split;
        std::vector<pcm::FrameRange> changed;
    };
    for (const Case& c :
         {Case{"one stretch, two channels", true, {{5000, 9000}}},
          Case{"two stretches and the last frame, one channel", false, {{0, 10}, {120000, 130000}, {200000, 200001}}},
          Case{"nothing", true, {}}}) {
        SCOPED_TRACE(c.name);
        // The one-channel case takes the first 200001 values of the interleaved data as its
        // samples; what they stand for does not matter here.
        const playback::PreviewChannels before =
            c.split ? playback::split_preview_channels(stereo)
                    : playback::split_preview_channels(pcm::AudioBuffer{
                          pcm::ChannelLayout::mono(),
                          std::vector<float>(stereo.samples.begin(), stereo.samples.begin() + kFrames), 48000, false});
        const auto kept = measure_preview_overview(before, 420);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->overview, *compute_waveform_peaks(before, 420));
        // Works on a copy of the channel, so `before` keeps the audio that `kept` was measured
        // from.
        pcm::PagedChannel left = *before.left;
        // Ranges are half-open: {200000, 200001} is the last frame alone, and its length is end
        // minus start.
        for (const pcm::FrameRange& r : c.changed) {
            ASSERT_TRUE(left.overwrite(r.start, std::vector<float>(r.end - r.start, 0.9f)));
        }
        const playback::PreviewChannels after{std::make_shared<const pcm::PagedChannel>(std::move(left)), before.right};
        // The list has to cover each stretch that differs between the two previews, because bins
        // outside it are taken over from `kept`. With an empty list the result must equal the old
        // measure.
        const auto remeasured = remeasure_preview_overview(*kept, after, c.changed);
        const auto whole = measure_preview_overview(after, 420);
        ASSERT_TRUE(remeasured && whole);
        EXPECT_EQ(remeasured->overview, whole->overview);
        // The bins are compared as well as the overview, since they are what a later remeasure
        // starts from.
        EXPECT_EQ(remeasured->bins.bins, whole->bins.bins);
    }
}

}  // namespace
}  // namespace engine
