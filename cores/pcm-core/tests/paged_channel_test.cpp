#include "pcm/paged_channel.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace pcm {
namespace {

constexpr unsigned kShift = 4;  // 16-frame pages keep the fixtures small

std::vector<float> ramp(std::size_t n, float from = 0.0f) {
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), from);
    return v;
}

TEST(PagedChannel, HoldsItsSamplesInPagesAndReadsThemBack) {
    const std::vector<float> samples = ramp(50);
    const PagedChannel channel = PagedChannel::from_samples(samples, 48000, kShift);
    EXPECT_EQ(channel.frame_count(), 50u);
    EXPECT_EQ(channel.page_count(), 4u);
    EXPECT_EQ(channel.page(3).size(), 2u);
    EXPECT_EQ(channel.to_buffer(), (AudioBuffer{ChannelLayout::mono(), samples, 48000, false}));
    for (std::uint64_t f = 0; f < 50; ++f) EXPECT_EQ(channel.at(f), samples[f]);
    std::vector<float> part(20);
    ASSERT_TRUE(channel.read(10, part));
    EXPECT_EQ(part, ramp(20, 10.0f));

    PagedChannel appended(48000, kShift);
    appended.append(std::span(samples).first(7));
    appended.append(std::span(samples).subspan(7));
    EXPECT_EQ(appended, channel);
}

// A copy shares every page; writing over two pages of it copies those two,
// and the original reads as before.
TEST(PagedChannel, AnOverwriteCopiesOnlyThePagesItTouches) {
    const std::vector<float> samples = ramp(64);
    const PagedChannel original = PagedChannel::from_samples(samples, 44100, kShift);
    PagedChannel edited = original;
    for (std::size_t p = 0; p < 4; ++p) EXPECT_TRUE(edited.shares_page(original, p));
    const std::vector<float> patch(6, -1.0f);
    ASSERT_TRUE(edited.overwrite(13, patch));
    EXPECT_FALSE(edited.shares_page(original, 0));
    EXPECT_FALSE(edited.shares_page(original, 1));
    EXPECT_TRUE(edited.shares_page(original, 2));
    EXPECT_TRUE(edited.shares_page(original, 3));
    std::vector<float> expected = samples;
    std::fill(expected.begin() + 13, expected.begin() + 19, -1.0f);
    EXPECT_EQ(edited.to_buffer().samples, expected);
    EXPECT_EQ(original.to_buffer().samples, samples);
    // Held alone, an edited page changes in place.
    const float* before = edited.page(1).data();
    ASSERT_TRUE(edited.overwrite(20, std::vector<float>{7.0f}));
    EXPECT_EQ(edited.page(1).data(), before);
    EXPECT_EQ(edited.at(20), 7.0f);
}

TEST(PagedChannel, RangesPastTheEndAreRefused) {
    PagedChannel channel = PagedChannel::from_samples(ramp(40), 48000, kShift);
    const PagedChannel before = channel;
    struct Case {
        std::string name;
        std::uint64_t first;
        std::size_t count;
    };
    for (const Case& c : {Case{"one past the end", 35, 6}, Case{"start past the end", 41, 0},
                          Case{"a huge start", ~std::uint64_t{0}, 1}}) {
        SCOPED_TRACE(c.name);
        std::vector<float> out(c.count);
        EXPECT_EQ(channel.read(c.first, out), std::unexpected(PcmError::OutOfRange));
        EXPECT_EQ(channel.overwrite(c.first, out), std::unexpected(PcmError::OutOfRange));
        EXPECT_EQ(channel, before);
    }
    std::vector<float> none;
    EXPECT_TRUE(channel.read(40, none));
    EXPECT_TRUE(channel.overwrite(40, none));
}

// The check of a replacement reads only the pages the last checked channel
// does not share with it.
TEST(PagedChannel, ValidationReadsThePagesNotCheckedBefore) {
    const PagedChannel checked = PagedChannel::from_samples(ramp(48), 48000, kShift);
    EXPECT_TRUE(checked.validate());
    PagedChannel edited = checked;
    ASSERT_TRUE(edited.overwrite(30, std::vector<float>{std::numeric_limits<float>::infinity()}));
    EXPECT_EQ(edited.validate(&checked), std::unexpected(PcmError::NonfiniteSample));
    // A NaN in a page the new channel shares with the checked one is not looked at again.
    PagedChannel stale = checked;
    EXPECT_TRUE(stale.validate(&checked));
    EXPECT_EQ(PagedChannel(0, kShift).validate(), std::unexpected(PcmError::InvalidFormat));
}

}  // namespace
}  // namespace pcm
