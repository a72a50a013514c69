/*
 * Checks the playback conversions against references computed from the same random input, with bit
 * equality instead of a tolerance. The stereo planes are held against the interleaved output of
 * the offline conversion, and the mono conversion is then held against those planes. A fault in
 * the stereo path can therefore show up in both tests, while a fault in the mono path shows up
 * only in the second.
 */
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
        // For 12000 frames from 44100 to 48000 the exact length is 13061.22: the offline result
        // has 13061 frames, the planes 13062. Where the length is exact, as 700 frames times 24 =
        // 16800, both agree.
        ASSERT_GE(planes->left.size(), n);
        ASSERT_LE(planes->left.size(), n + 1);
        std::vector<float> left(n);
        std::vector<float> right(n);
        // The offline result interleaves its channels, so frame k sits at 2k and 2k + 1; splitting
        // it gives arrays that compare directly with the planes.
        for (std::uint64_t k = 0; k < n; ++k) {
            left[k] = offline->samples[2 * k];
            right[k] = offline->samples[2 * k + 1];
        }
        // Only the n frames both results share are compared; a frame added by rounding up has no
        // offline counterpart.
        EXPECT_TRUE(same_bits(planes->left.data(), left.data(), n));
        EXPECT_TRUE(same_bits(planes->right.data(), right.data(), n));
    }
}

// Each channel converted alone as a mono buffer gives its plane of the stereo
// conversion, bit for bit, at equal and at other rates.
TEST(PrepareChannelPlayback, EachChannelAloneIsItsPlaneOfTheStereoConversion) {
    std::mt19937 rng(11);
    const struct Case {
        std::uint32_t from, to;
        std::uint64_t frames;
    } cases[] = {{44100, 48000, 12000}, {48000, 44100, 9001}, {44100, 44100, 5000}, {8000, 192000, 700}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        const pcm::AudioBuffer stereo = random_buffer(rng, L::stereo(), c.frames, c.from);
        const auto planes = prepare_stream_playback(stereo, c.to);
        ASSERT_TRUE(planes);
        pcm::AudioBuffer left{L::mono(), {}, c.from, false};
        pcm::AudioBuffer right{L::mono(), {}, c.from, false};
        for (std::uint64_t f = 0; f < c.frames; ++f) {
            left.samples.push_back(stereo.samples[2 * f]);
            right.samples.push_back(stereo.samples[2 * f + 1]);
        }
        const auto alone_left = prepare_channel_playback(left, c.to);
        const auto alone_right = prepare_channel_playback(right, c.to);
        ASSERT_TRUE(alone_left && alone_right);
        // Equal sizes are asserted first because the comparisons below read as many samples from
        // the mono result as the plane holds.
        ASSERT_EQ(alone_left->size(), planes->left.size());
        ASSERT_EQ(alone_right->size(), planes->right.size());
        EXPECT_TRUE(same_bits(alone_left->data(), planes->left.data(), planes->left.size()));
        EXPECT_TRUE(same_bits(alone_right->data(), planes->right.data(), planes->right.size()));
    }
    // With a source rate of 0 there is no ratio to convert by, so the call must report failure
    // even though the buffer holds a sample.
    const pcm::AudioBuffer no_rate{L::mono(), {0.5f}, 0, false};
    EXPECT_FALSE(prepare_channel_playback(no_rate, 48000));
}

}  // namespace
}  // namespace resample
