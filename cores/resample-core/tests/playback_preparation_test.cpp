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

}  // namespace
}  // namespace resample
