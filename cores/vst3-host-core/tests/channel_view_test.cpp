/*
 * Checks the non-owning channel views over sample buffers and the two checks that guard them.
 * Slicing must point into the caller's samples without copying, the sidechain check must name the
 * channel that does not fit, and a sample span must not run backwards.
 */
#include "vst3host/channel_view.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vst3host {
namespace {

TEST(ChannelView, SlicesKeepTheirShapeAndSamples) {
    std::vector<float> left{0, 1, 2, 3, 4, 5};
    std::vector<float> right{10, 11, 12, 13, 14, 15};
    const ChannelView stereo = ChannelView::stereo(left, right);
    // The end is exclusive: frames 2, 3 and 4 remain, so index 2 of the right channel is its
    // original sample 4, with the value 14.
    const ChannelView part = slice_channel_view(stereo, 2, 5);
    ASSERT_EQ(part.channel_count(), 2u);
    ASSERT_EQ(part.frames(), 3u);
    EXPECT_EQ(part.channel(0).data(), left.data() + 2);
    EXPECT_EQ(part.channel(1)[2], 14.0f);

    // A slice that begins and ends at the frame count is valid and empty, and it still has its
    // channel.
    const ChannelView mono = slice_channel_view(ChannelView::mono(left), 6, 6);
    EXPECT_EQ(mono.channel_count(), 1u);
    EXPECT_EQ(mono.frames(), 0u);
}

TEST(ChannelView, SidechainChecksNameTheFirstMismatch) {
    std::vector<float> a(64), b(64), short_b(63);
    struct Case {
        const char* name;
        ChannelView view;
        std::size_t channels;
        std::optional<Vst3HostError> error;
    };
    // A stereo view may be built from buffers of unequal length; the mismatch shows up in the
    // check. The frame error carries the channel index from zero, the frames found and the frames
    // expected.
    const Case cases[] = {
        {"stereo matches", ChannelView::stereo(a, b), 2, std::nullopt},
        {"mono matches", ChannelView::mono(a), 1, std::nullopt},
        {"mono against two", ChannelView::mono(a), 2, Vst3HostError::sidechain_channel_mismatch(1, 2)},
        {"stereo against one", ChannelView::stereo(a, b), 1, Vst3HostError::sidechain_channel_mismatch(2, 1)},
        {"right one short", ChannelView::stereo(a, short_b), 2, Vst3HostError::sidechain_frame_mismatch(1, 63, 64)},
        {"left one short", ChannelView::stereo(short_b, a), 2, Vst3HostError::sidechain_frame_mismatch(0, 63, 64)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = check_sidechain_view(c.view, c.channels, 64);
        if (!c.error) {
            EXPECT_TRUE(checked.has_value());
        } else {
            ASSERT_FALSE(checked.has_value());
            EXPECT_EQ(checked.error(), *c.error);
        }
    }
    EXPECT_EQ(check_sidechain_view(ChannelView::stereo(a, short_b), 2, 64).error().message(),
              "sidechain channel 1 has 63 frames, expected 64");
}

TEST(SampleSpan, AReversedSpanIsRefused) {
    const auto reversed = check_sample_span(10, 9);
    ASSERT_FALSE(reversed.has_value());
    EXPECT_EQ(message(reversed.error()), "sample span is reversed");
    // Equal ends make an empty span, which is allowed.
    EXPECT_EQ(check_sample_span(10, 10), (SampleSpan{10, 10}));
    EXPECT_EQ(check_sample_span(0, 48000), (SampleSpan{0, 48000}));
}

}  // namespace
}  // namespace vst3host
