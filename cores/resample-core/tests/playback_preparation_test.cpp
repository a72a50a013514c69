#include "resample/playback_preparation.hpp"

#include "resample/offline_resample.hpp"
#include "resample/sinc_table.hpp"
#include "test_signals.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace resample {
namespace {

using L = pcm::ChannelLayout;
using test::random_buffer;
using test::same_bits;

struct TrackTag {
    int id;
    friend bool operator==(const TrackTag&, const TrackTag&) = default;
};

TEST(PreparePlaybackResampler, LengthsAndChannelMapping) {
    std::mt19937 rng(11);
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

// The chunked conversion computes the frames of the offline conversion of the
// same stereo pairs, bit for bit, and ends with rounding up instead of to nearest.
TEST(PrepareStreamPlayback, MatchesTheOfflineConversion) {
    const unsigned seed = 5;
    std::mt19937 rng(seed);
    const struct Case {
        std::uint32_t from, to;
        std::uint64_t frames;
    } cases[] = {{44100, 48000, 12000}, {48000, 16000, 9001}, {8000, 192000, 700}, {192000, 11025, 20000},
                 {22050, 44100, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + ", seed " + std::to_string(seed));
        const pcm::AudioBuffer source = random_buffer(rng, L::stereo(), c.frames, c.from);
        const auto planes = prepare_stream_playback(source, c.to);
        const auto offline = convert_sample_rate(source, c.to);
        ASSERT_TRUE(planes && offline);
        const std::uint64_t n = offline->frame_count();
        ASSERT_GE(planes->left.size(), n);
        ASSERT_LE(planes->left.size(), n + 1);
        std::vector<float> left(n);
        std::vector<float> right(n);
        for (std::uint64_t k = 0; k < n; ++k) {
            left[k] = offline->samples[2 * k];
            right[k] = offline->samples[2 * k + 1];
        }
        EXPECT_TRUE(same_bits(planes->left.data(), left.data(), n));
        EXPECT_TRUE(same_bits(planes->right.data(), right.data(), n));
    }
}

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
    const ConversionError cases[] = {
        {C::UnsupportedSampleRate{0}},
        {C::UnsupportedChannelLayout{"playback needs at least one source channel"}},
        {C::ResampleFailed{"resampler produced 1 of 2 required frames"}},
        {C::AllocationFailed{"left playback channel", 40}},
        {C::BackendUnavailable{"x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message());
        const playback::PlaybackError p = playback_error_from(c);
        EXPECT_EQ(p.message(), c.message());
        EXPECT_FALSE(std::holds_alternative<playback::PlaybackError::InvalidInput>(p.value));
    }
    EXPECT_TRUE(std::holds_alternative<playback::PlaybackError::UnsupportedSampleRate>(
        playback_error_from(cases[0]).value));
    EXPECT_TRUE(std::holds_alternative<playback::PlaybackError::AllocationFailed>(
        playback_error_from(cases[3]).value));
}

}  // namespace
}  // namespace resample
