/*
 * Splits buffers into one channel per side and checks the samples, rate and length that come out.
 * Stereo gives the same kind of pair whether it was interleaved or planar, while mono gives a left
 * channel alone.
 */
#include "playback/tracks/preview_channels.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace playback {
namespace {

using L = pcm::ChannelLayout;

TEST(PreviewChannels, AStereoBufferSplitsIntoItsTwoChannelsAndAMonoOneStaysWhole) {
    struct Case {
        std::string name;
        pcm::AudioBuffer buffer;
        std::vector<float> left;
        std::vector<float> right;  // empty: not split
    };
    // Six stereo samples are three frames: interleaved data puts every second sample on a side,
    // planar data its first and second half.
    const Case cases[] = {
        {"interleaved stereo", {L::stereo(), {1, 2, 3, 4, 5, 6}, 44100, false}, {1, 3, 5}, {2, 4, 6}},
        {"planar stereo", {L::stereo(), {1, 2, 3, 4, 5, 6}, 44100, true}, {1, 2, 3}, {4, 5, 6}},
        {"mono", {L::mono(), {1, 2, 3}, 44100, false}, {1, 2, 3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PreviewChannels preview = split_preview_channels(c.buffer);
        ASSERT_NE(preview.left, nullptr);
        EXPECT_TRUE(check_preview_channels(preview));
        EXPECT_EQ(preview.left->to_buffer().samples, c.left);
        EXPECT_EQ(preview.sample_rate(), 44100u);
        EXPECT_EQ(preview.frame_count(), c.left.size());
        EXPECT_EQ(preview.split(), !c.right.empty());
        if (preview.split()) {
            EXPECT_EQ(preview.right->to_buffer().samples, c.right);
            EXPECT_EQ(preview.right->sample_rate(), 44100u);
        }
    }
    // A default value has no left channel, so its rate and length must read as 0, and the check
    // refuses it.
    const PreviewChannels none;
    EXPECT_EQ(none.sample_rate(), 0u);
    EXPECT_EQ(none.frame_count(), 0u);
    EXPECT_FALSE(check_preview_channels(none));
}

}  // namespace
}  // namespace playback
