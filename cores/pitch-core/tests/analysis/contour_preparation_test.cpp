/*
 * Checks how a take is turned into the 16 kHz mono samples that pitch analysis reads. A take
 * already in that form is lent out without a copy, while others are mixed down or resampled into
 * storage of their own. The cases pin the sample count, the channel mean, the level after
 * conversion and the message for rejected input. Where samples are read back, the take is a local
 * that stays alive, because a borrowed result points into it.
 */
#include "pitch/analysis/contour_preparation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/analysis_fixtures.hpp"

namespace pitch {
namespace {

using testing::make_take;
using testing::sine;

TEST(ContourPreparation, Mono16kIsBorrowed) {
    const pcm::AudioBuffer take = make_take(16000, 1000, false, sine(440.0, 0.5));
    auto analysis = prepare_analysis_pcm(take);
    ASSERT_TRUE(analysis) << analysis.error().message();
    EXPECT_TRUE(analysis->is_borrowed());
    // Equal pointers prove that nothing was copied, so the take has to outlive the analysis value,
    // and its sample vector must not reallocate in the meantime.
    EXPECT_EQ(analysis->samples().data(), take.samples.data());
    EXPECT_EQ(analysis->samples().size(), 1000u);
    EXPECT_EQ(analysis->source_frames(), 1000u);
    EXPECT_EQ(analysis->analysis_rate(), 16000u);

    // Moving hands over the view and not the samples, so the pointer still leads into the take.
    AnalysisPcm moved = std::move(*analysis);
    EXPECT_EQ(moved.samples().data(), take.samples.data());
    EXPECT_TRUE(analysis->samples().empty());  // a moved-from value holds no samples
}

// The expected count is rounded to the nearest sample by adding half the rate before the division.
// For 4801 frames at 48000 Hz that is (76816000 + 24000) / 48000 = 1600.8, cut to 1600.
TEST(ContourPreparation, ConvertsAndMixesDown) {
    const struct {
        const char* name;
        std::uint32_t rate;
        std::uint64_t frames;
        bool stereo;
        std::uint64_t analysis_samples;  // (frames x 16000 + rate / 2) / rate
    } cases[] = {
        {"stereo 44100", 44100, 44100, true, 16000},
        {"mono 48000", 48000, 4801, false, 1600},
        {"stereo at 16000 needs no conversion", 16000, 700, true, 700},
        {"mono 8000 doubles", 8000, 3, false, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pcm::AudioBuffer take = make_take(c.rate, c.frames, c.stereo, sine(300.0, 0.5));
        auto analysis = prepare_analysis_pcm(take);
        ASSERT_TRUE(analysis) << analysis.error().message();
        // The stereo take at 16000 Hz needs no rate change, but the mean of two channels has to be
        // stored somewhere, so it is not borrowed either.
        EXPECT_FALSE(analysis->is_borrowed());
        EXPECT_EQ(analysis->samples().size(), c.analysis_samples);
        EXPECT_EQ(analysis->source_frames(), c.frames);
        EXPECT_EQ(analysis->source_rate(), c.rate);
    }
}

// Frame 0 gives (0.5 - 0.25) / 2 = 0.125 and frame 1 gives (1 + 0) / 2 = 0.5. These values are
// exact in binary, which allows a comparison without tolerance.
TEST(ContourPreparation, StereoMixIsTheChannelMean) {
    pcm::AudioBuffer take{pcm::ChannelLayout::stereo(), {0.5f, -0.25f, 1.0f, 0.0f}, 16000, false};
    auto analysis = prepare_analysis_pcm(take);
    ASSERT_TRUE(analysis);
    EXPECT_EQ(std::vector<float>(analysis->samples().begin(), analysis->samples().end()),
              (std::vector<float>{0.125f, 0.5f}));
}

TEST(ContourPreparation, ConvertedSineKeepsItsLevel) {
    // 1 kHz at 0.5 amplitude through the 44.1 kHz to 16 kHz conversion: the
    // interior RMS stays 0.5 / sqrt 2 within the converter's passband ripple.
    const pcm::AudioBuffer take = make_take(44100, 44100, true, sine(1000.0, 0.5));
    auto analysis = prepare_analysis_pcm(take);
    ASSERT_TRUE(analysis);
    const auto x = analysis->samples();
    double sum = 0.0;
    // The 16000 output samples lose 4000 at each end, which keeps the converter's edge effects out
    // of the sum. The 8000 that remain hold 500 whole periods of 16 samples, so the mean square is
    // not skewed by a partial period.
    for (std::size_t i = 4000; i < 12000; ++i) sum += static_cast<double>(x[i]) * x[i];
    EXPECT_NEAR(std::sqrt(sum / 8000.0), 0.5 / std::sqrt(2.0), 0.01);
}

// The messages show three stages: the form of the PCM, then its length and rate, then the
// converted result. A rate of 0 fails in the first stage, not as out of range. One frame at 192000
// Hz passes the first two but gives (16000 + 96000) / 192000 = 0 samples, and two finite channels
// can still sum to infinity in the mix.
TEST(ContourPreparation, Errors) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge = std::numeric_limits<float>::max();
    const struct {
        const char* name;
        pcm::AudioBuffer take;
        const char* text;
    } cases[] = {
        {"incomplete stereo frame", {pcm::ChannelLayout::stereo(), {0.1f, 0.2f, 0.3f}, 44100, false},
         "invalid pitch analysis input: expected finite mono or stereo PCM with complete frames"},
        {"non-finite sample", {pcm::ChannelLayout::mono(), {0.1f, nan}, 44100, false},
         "invalid pitch analysis input: expected finite mono or stereo PCM with complete frames"},
        {"no rate", {pcm::ChannelLayout::mono(), {0.1f}, 0, false},
         "invalid pitch analysis input: expected finite mono or stereo PCM with complete frames"},
        {"three channels", {pcm::ChannelLayout::channels(3), {0.1f, 0.1f, 0.1f}, 44100, false},
         "invalid pitch analysis input: expected finite mono or stereo PCM with complete frames"},
        {"empty", {pcm::ChannelLayout::mono(), {}, 44100, false},
         "invalid pitch analysis input: expected nonempty audio at 8000 to 192000 Hz"},
        {"7999 Hz", {pcm::ChannelLayout::mono(), {0.1f, 0.2f}, 7999, false},
         "invalid pitch analysis input: expected nonempty audio at 8000 to 192000 Hz"},
        {"192001 Hz", {pcm::ChannelLayout::mono(), {0.1f, 0.2f}, 192001, false},
         "invalid pitch analysis input: expected nonempty audio at 8000 to 192000 Hz"},
        {"one 192 kHz frame converts to none", {pcm::ChannelLayout::mono(), {0.1f}, 192000, false},
         "invalid pitch analysis input: no finite analysis PCM after rate conversion"},
        {"stereo mix overflows to infinity", {pcm::ChannelLayout::stereo(), {huge, huge}, 16000, false},
         "invalid pitch analysis input: no finite analysis PCM after rate conversion"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto analysis = prepare_analysis_pcm(c.take);
        ASSERT_FALSE(analysis);
        EXPECT_EQ(analysis.error().message(), c.text);
    }
    // Both rate limits are inclusive. Twelve frames at 192000 Hz are enough for one output sample,
    // where the single frame above gave none.
    EXPECT_TRUE(prepare_analysis_pcm({pcm::ChannelLayout::mono(), {0.1f}, 8000, false}));
    EXPECT_TRUE(prepare_analysis_pcm({pcm::ChannelLayout::mono(), std::vector<float>(12, 0.1f), 192000, false}));
}

}  // namespace
}  // namespace pitch
