/*
 * Checks the ring buffer under the delay lines and the calculation of its length. A history keeps
 * its samples, a write index and a running count of nonzero samples, and the tests follow all
 * three through creation, pushes past the end and clearing. The layout tests cover the step
 * before: turning a delay in milliseconds and a sample rate into a frame count, or into an error
 * when the input is invalid or the result too large.
 */
#include "fx/history/sample_history.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fx/history/delay_line_layout.hpp"

namespace fx {
namespace {

TEST(SampleHistory, NewBuffersAreZeroedAndExactlyAsLongAsAsked) {
    for (const std::size_t n : {0u, 1u, 7u, 288003u}) {
        SCOPED_TRACE(n);
        const SampleHistory h = new_history_buffer(n);
        EXPECT_EQ(h.length(), n);
        // Spare capacity would make the memory held larger than the four bytes per sample that
        // history_storage counts.
        EXPECT_EQ(h.samples.capacity(), n);
        EXPECT_EQ(h.write, 0u);
        EXPECT_EQ(h.nonzero, 0u);
        EXPECT_EQ(h.samples, std::vector<float>(n, 0.0f));
    }
}

TEST(SampleHistory, WritesCountNonZeroSamplesAndStoreSubnormalsAsZero) {
    SampleHistory h = new_history_buffer(3);
    struct Case {
        float written;
        float stored;
        std::size_t nonzero;
    };
    const float subnormal = std::numeric_limits<float>::denorm_min() * 5;
    // The ring holds three samples, so the fourth to sixth writes replace the first to third. The
    // last one replaces -2 with the smallest normal float, so the count drops by one and rises by
    // one, staying at 1.
    const Case cases[] = {
        {1.0f, 1.0f, 1},  {subnormal, 0.0f, 1}, {-2.0f, -2.0f, 2},
        {0.0f, 0.0f, 1},  // replaces the 1
        {-subnormal, 0.0f, 1}, {std::numeric_limits<float>::min(), std::numeric_limits<float>::min(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        h.push(c.written);
        EXPECT_EQ(h.back(1), c.stored);
        EXPECT_EQ(h.nonzero, c.nonzero);
    }
}

TEST(SampleHistory, FramesBackCountTheNewestAsOne) {
    SampleHistory h = new_history_buffer(4);
    // Six writes into four slots leave 5, 6, 3, 4 with the write index at 2. Frame 4 and frame 0
    // therefore both land on the slot holding 3.
    for (const float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}) h.push(v);
    EXPECT_EQ(h.back(1), 6.0f);
    EXPECT_EQ(h.back(2), 5.0f);
    EXPECT_EQ(h.back(4), 3.0f);
    EXPECT_EQ(h.back(0), 3.0f);  // the slot the next write replaces
}

TEST(SampleHistory, ClearingAChainEmptiesEveryHistoryAndSkipsAbsentArrays) {
    std::vector<SampleHistory> lines(3, new_history_buffer(5));
    SampleHistory single = new_history_buffer(2);
    for (SampleHistory& h : lines) h.push(0.5f);
    single.push(1.0f);
    single.push(2.0f);
    // The chain takes spans: a whole vector, an empty span for an absent array, and a single
    // history seen as an array of one.
    clear_ring_chain({lines, {}, std::span(&single, 1)});
    for (const SampleHistory* h : {&lines[0], &lines[1], &lines[2], &single}) {
        EXPECT_EQ(h->samples, std::vector<float>(h->length(), 0.0f));
        EXPECT_EQ(h->write, 0u);
        EXPECT_EQ(h->nonzero, 0u);
    }
}

TEST(DelayLineLayout, HoldsTheLongestDelayPlusThreeFrames) {
    struct Case {
        const char* name;
        double milliseconds;
        double rate;
        std::expected<DelayLineLayout, StorageLayoutError> expected;
    };
    const double huge = 1e300;
    // The frame count is the delay in frames plus three: 2006 ms at 48 kHz is 96288 + 3 = 96291,
    // and 20 ms at 44.1 kHz is 882 + 3 = 885. The limit is 2^61 frames, which at four bytes each
    // would take 2^63 bytes.
    const Case cases[] = {
        {"stereo delay at 48 kHz", 2006, 48000, DelayLineLayout{96291, 48000}},
        {"pattern delay at 48 kHz", 6000, 48000, DelayLineLayout{288003, 48000}},
        {"flanger at 44.1 kHz rounds up", 20, 44100, DelayLineLayout{885, 44100}},
        {"no delay", 0, 48000, DelayLineLayout{3, 48000}},
        {"frames reaching 2^61", 1000, std::ldexp(1.0, 61), std::unexpected(StorageLayoutError::CapacityOverflow)},
        {"far beyond", huge, huge, std::unexpected(StorageLayoutError::CapacityOverflow)},
        {"NaN rate", 6000, std::numeric_limits<double>::quiet_NaN(), std::unexpected(StorageLayoutError::InvalidShape)},
        {"negative delay", -5, 48000, std::unexpected(StorageLayoutError::InvalidShape)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(delay_line_layout(c.milliseconds, c.rate), c.expected);
    }
    // Just below the limit the layout still forms.
    const auto largest = delay_line_layout(1000, std::ldexp(1.0, 61) - 1024);
    // Doubles just below 2^61 are 256 apart, so subtracting 1024 gives a rate that is really
    // smaller and not rounded back to the limit.
    ASSERT_TRUE(largest.has_value());
    EXPECT_LT(largest->frames, std::uint64_t{1} << 61);
}

}  // namespace
}  // namespace fx
