/*
 * Checks the conversion of a buffer to separate left and right planes at the output rate, and the
 * translation of conversion errors into PlaybackError. prepare_playback_resampler folds the
 * channels to stereo, converts the rate if it differs and returns the planes with the caller's
 * track value. Converted samples are not compared with reference values here: the tests look at
 * lengths, at equal planes for mono and at exact samples when the rates agree.
 */
#include "playback/tracks/playback_resampler.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "resample/sinc_table.hpp"

namespace playback {
namespace {

using L = pcm::ChannelLayout;
using resample::ConversionError;
using resample::stereo_frame_pair;

// The planar flag only changes how the noise is interpreted, so the same fill serves both layouts.
// The callers seed rng with a constant, which makes a failure repeatable.
pcm::AudioBuffer random_buffer(std::mt19937& rng, pcm::ChannelLayout layout, std::uint64_t frames, std::uint32_t rate,
                               bool planar = false) {
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    pcm::AudioBuffer b{layout, std::vector<float>(frames * layout.channel_count()), rate, planar};
    for (float& s : b.samples) s = sample(rng);
    return b;
}

// A minimal payload: it only has to come back unchanged beside the planes, and the comparison is
// there for that check.
struct TrackTag {
    int id;
    friend bool operator==(const TrackTag&, const TrackTag&) = default;
};

TEST(PreparePlaybackResampler, LengthsAndChannelMapping) {
    std::mt19937 rng(11);
    // The expected length rounds up, so a partial last frame is kept: 10 frames from 48000 to
    // 44100 Hz are 9.19 and give 10, and 10001 from 44100 to 16000 Hz are 3628.5 and give 3629.
    const struct Case {
        std::string name;
        pcm::AudioBuffer pcm;
        std::uint32_t output_rate;
        std::uint64_t frames;  // ceil(F * T / S)
    } cases[] = {
        {"ten frames down", random_buffer(rng, L::mono(), 10, 48000), 44100, 10},
        {"one frame up", random_buffer(rng, L::stereo(), 1, 8000), 192000, 24},
        {"odd length down", random_buffer(rng, L::stereo(), 10001, 44100), 16000, 3629},
        {"several chunks up", random_buffer(rng, L::mono(), 9000, 44100, true), 48000, 9796},
        {"no frames", random_buffer(rng, L::stereo(), 0, 44100), 48000, 0},
        {"mono at the same rate", random_buffer(rng, L::mono(), 300, 48000), 48000, 300},
        {"four channels at the same rate", random_buffer(rng, L::channels(4), 50, 48000), 48000, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto prepared = prepare_playback_resampler(c.pcm, c.output_rate, TrackTag{7});
        ASSERT_TRUE(prepared.has_value()) << prepared.error().message();
        EXPECT_EQ(prepared->frame_count, c.frames);
        EXPECT_EQ(prepared->left.size(), c.frames);
        EXPECT_EQ(prepared->right.size(), c.frames);
        EXPECT_EQ(prepared->track, TrackTag{7});
        // With equal rates the planes must match the stereo fold bit for bit, so the comparison is
        // exact; the four channel case covers folding without conversion.
        if (c.pcm.sample_rate == c.output_rate) {
            for (std::uint64_t f = 0; f < c.frames; ++f) {
                const auto [l, r] = stereo_frame_pair(c.pcm, f);
                ASSERT_EQ(prepared->left[f], l);
                ASSERT_EQ(prepared->right[f], r);
            }
        } else if (c.pcm.layout == L::mono()) {
            EXPECT_EQ(prepared->left, prepared->right);
        }
    }
}

// A rate of 0 gives the same text whether it is the source's or the output's. The case without
// channels has two valid rates, so only the layout can be at fault.
TEST(PreparePlaybackResampler, BadInputGivesThePlaybackError) {
    const struct Case {
        std::string name;
        pcm::AudioBuffer pcm;
        std::uint32_t output_rate;
        std::string expected;
    } cases[] = {
        {"source at 0 Hz", {L::mono(), {0.1f}, 0}, 48000, "unsupported sample rate: 0"},
        {"output at 0 Hz", {L::mono(), {0.1f}, 44100}, 0, "unsupported sample rate: 0"},
        {"no channels", {L::channels(0), {}, 44100}, 48000,
         "unsupported channel layout: playback needs at least one source channel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto prepared = prepare_playback_resampler(c.pcm, c.output_rate, TrackTag{1});
        ASSERT_FALSE(prepared.has_value());
        EXPECT_EQ(prepared.error().message(), c.expected);
    }
}

TEST(PlaybackErrorFrom, KeepsCaseAndText) {
    using C = ConversionError;
    // The checks after the loop pick entries 0 and 3 by index, so new cases belong at the end.
    const ConversionError cases[] = {
        {C::UnsupportedSampleRate{0}},
        {C::UnsupportedChannelLayout{"playback needs at least one source channel"}},
        {C::ResampleFailed{"resampler produced 1 of 2 required frames"}},
        {C::AllocationFailed{"left playback channel", 40}},
        {C::BackendUnavailable{"x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message());
        const PlaybackError p = playback_error_from(c);
        EXPECT_EQ(p.message(), c.message());
        // Equal text alone would not notice an error squeezed into InvalidInput, so the held
        // alternative is checked too.
        EXPECT_FALSE(std::holds_alternative<PlaybackError::InvalidInput>(p.value));
    }
    EXPECT_TRUE(std::holds_alternative<PlaybackError::UnsupportedSampleRate>(
        playback_error_from(cases[0]).value));
    EXPECT_TRUE(std::holds_alternative<PlaybackError::AllocationFailed>(
        playback_error_from(cases[3]).value));
}

}  // namespace
}  // namespace playback
