/*
 * Drives a paged source from both of its ends on a single thread. Pages go in through the
 * control's publishers, one per slot; refresh_source_pages then takes up the newest page of each
 * slot and records which page the position asks for, and the read functions work on the pages
 * taken up. So the order in the read tests is publish, refresh, read. Pages that share a slot
 * displace each other, and a displaced or dropped page goes back to its publisher, which counts it
 * in reclaim_returned_values.
 */
#include "playback/tracks/paged_source.hpp"
#include "playback/tracks/player_track.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace playback {
namespace {

using Frame = std::pair<float, float>;

// Frame f of the material is (f, -f) as floats (exact up to 2^24).
SourcePage page_of(std::uint64_t index, std::uint64_t page_frames, std::uint64_t frames_held) {
    // Two floats per frame, interleaved. frames_held may be less than page_frames to make a short
    // last page: page_of(2, 4, 2) holds frames 8 and 9 as {8, -8, 9, -9}.
    SourcePage page{index, std::vector<float>(2 * frames_held)};
    for (std::uint64_t i = 0; i < frames_held; ++i) {
        const auto f = static_cast<float>(index * page_frames + i);
        page.samples[2 * i] = f;
        page.samples[2 * i + 1] = -f;
    }
    return page;
}

// The opposite signs make swapped channels visible. frame(0.0f) is {0, -0}, which compares equal
// to {0, 0}, so it also serves as the expected value for silence.
Frame frame(float f) { return {f, -f}; }

// A paged source as the renderer holds it, a player track, with its control side.
struct Paged {
    PlayerTrack track;
    PagedSourceControl control;

    // std::get throws if the track holds another kind, so this must not be called once the source
    // has been replaced.
    PagedSource& source() { return std::get<PagedSource>(track); }

    // ASSERT_TRUE needs a function returning void, and a failure leaves only this helper; the
    // calling test goes on.
    void publish(SourcePage page) {
        const std::size_t slot = page_slot(page.index);
        ASSERT_TRUE(control.publishers[slot].publish(std::move(page)));
    }
};

Paged make_source(std::uint64_t frames, std::uint64_t page_frames) {
    auto made = new_paged_source(frames, page_frames);
    EXPECT_TRUE(made) << made.error().message();
    return Paged{std::move(made->source), std::move(made->control)};
}

TEST(PagedSource, AReadBetweenPagesNeedsBothPages) {
    Paged paged = make_source(5 * 4096, 4096);
    paged.publish(page_of(1, 4096, 4096));
    // Page 1 holds frames 4096 to 8191 and page 2 starts at 8192, so interpolating at 8191.5
    // touches both, yet only the page under the position, 1, is requested.
    refresh_source_pages(paged.source(), 8191.5);
    EXPECT_EQ(paged.control.requested_page(), 1u);

    // Page 2 not resident: frame 8191 unchanged.
    EXPECT_EQ(read_page_frame(paged.source(), 8191), frame(8191.0f));
    // read_page_frame tells a missing frame (nullopt) from a silent one; sample_player_track turns
    // the missing frame into zeros.
    EXPECT_EQ(read_page_frame(paged.source(), 8192), std::nullopt);
    EXPECT_EQ(sample_player_track(paged.track, 8191.5), frame(8191.0f));
    EXPECT_EQ(sample_player_track(paged.track, 8192.0), frame(0.0f));  // a missing page is silent

    paged.publish(page_of(2, 4096, 4096));
    refresh_source_pages(paged.source(), 8191.5);
    // With both neighbours present the result is 8191 + 0.5 * (8192 - 8191) = 8191.5, which a
    // float holds exactly.
    EXPECT_EQ(sample_player_track(paged.track, 8191.5), frame(8191.5f));
    EXPECT_EQ(sample_player_track(paged.track, 8192.0), frame(8192.0f));
}

TEST(PagedSource, RefreshAdoptsTheNewestPageOfEachSlotOnce) {
    Paged paged = make_source(64, 4);
    auto& slot1 = paged.control.publishers[1];

    // Marks the older copy: its frame 4 has 100 on the left instead of 4, so the read below shows
    // which of the two was taken up.
    SourcePage older = page_of(1, 4, 4);
    older.samples[0] = 100.0f;
    paged.publish(std::move(older));
    paged.publish(page_of(1, 4, 4));  // newer, for the same slot
    paged.publish(page_of(2, 4, 4));
    refresh_source_pages(paged.source(), 0.0);
    EXPECT_EQ(read_page_frame(paged.source(), 4), frame(4.0f));  // the newer one
    EXPECT_EQ(read_page_frame(paged.source(), 8), frame(8.0f));

    // Without a new publication the pages stay.
    refresh_source_pages(paged.source(), 5.0);
    refresh_source_pages(paged.source(), 9.0);
    EXPECT_EQ(read_page_frame(paged.source(), 4), frame(4.0f));
    // Nothing has come back yet: refreshing again returns no page, and the older copy, replaced
    // before the first refresh, is not counted either.
    EXPECT_EQ(slot1.reclaim_returned_values(), 0u);

    // Page 5 replaces page 1 in slot 1; page 1 goes back to its publisher.
    paged.publish(page_of(5, 4, 4));
    refresh_source_pages(paged.source(), 20.0);
    EXPECT_EQ(read_page_frame(paged.source(), 4), std::nullopt);
    EXPECT_EQ(read_page_frame(paged.source(), 21), frame(21.0f));
    // Page 2 sits in a different slot, so the exchange in slot 1 leaves it alone.
    EXPECT_EQ(read_page_frame(paged.source(), 8), frame(8.0f));
    EXPECT_EQ(slot1.reclaim_returned_values(), 1u);
}

TEST(PagedSource, TheRequestedPageFollowsThePosition) {
    struct Case {
        std::string name;
        double position;
        std::uint64_t page;
    };
    // The page is the position divided by the page length, rounded down: 8191.5 / 4096 gives 1.
    // NaN, negative and huge positions need handling before the conversion, because casting a
    // double that does not fit an unsigned integer is undefined.
    const Case cases[] = {
        {"start", 0.0, 0},
        {"end of page 0", 4095.9, 0},
        {"start of page 1", 4096.0, 1},
        {"between pages 1 and 2", 8191.5, 1},
        {"far", 40960.0, 10},
        {"negative counts as 0", -5000.0, 0},
        {"NaN counts as 0", std::numeric_limits<double>::quiet_NaN(), 0},
        {"beyond 64 bits saturates", 1e30, std::numeric_limits<std::uint64_t>::max() / 4096},
    };
    // All 1000 frames lie in page 0, yet position 40960 must request page 10: the request is not
    // limited to the length of the source.
    Paged paged = make_source(1000, 4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refresh_source_pages(paged.source(), c.position);
        EXPECT_EQ(paged.control.requested_page(), c.page);
    }
}

TEST(PagedSource, PagesThatDoNotHoldTheFrameReadAsMissing) {
    struct Case {
        std::string name;
        SourcePage page;
        std::uint64_t frame;
        std::optional<Frame> expected;
    };
    // A frame is readable only if the slot's page has the right index and holds both of its
    // samples. Page 1 with three floats gives frame 4 from floats 0 and 1, but frame 5 needs
    // floats 2 and 3.
    const Case cases[] = {
        {"short last page, held frame", page_of(2, 4, 2), 9, frame(9.0f)},
        {"short last page, frame past it", page_of(2, 4, 2), 10, std::nullopt},
        {"page of the wrong size", SourcePage{1, {4.0f, -4.0f, 5.0f}}, 5, std::nullopt},
        {"page of the wrong size, whole frame", SourcePage{1, {4.0f, -4.0f, 5.0f}}, 4, frame(4.0f)},
        {"empty page", SourcePage{0, {}}, 0, std::nullopt},
        {"page with another index in the slot", page_of(4, 4, 4), 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new source for each case, so that no page from the case before is left in a slot.
        Paged paged = make_source(11, 4);
        paged.publish(c.page);
        refresh_source_pages(paged.source(), 0.0);
        EXPECT_EQ(read_page_frame(paged.source(), c.frame), c.expected);
        EXPECT_EQ(sample_player_track(paged.track, static_cast<double>(c.frame)), c.expected.value_or(frame(0.0f)));
    }
}

TEST(PagedSource, DroppingTheSourceReturnsEveryPage) {
    Paged paged = make_source(64, 4);
    // The first kPageSlots pages fill one slot each, which is why every publisher below gets
    // exactly one page back.
    for (std::uint64_t page = 0; page < kPageSlots; ++page) paged.publish(page_of(page, 4, 4));
    refresh_source_pages(paged.source(), 0.0);
    for (auto& publisher : paged.control.publishers) EXPECT_EQ(publisher.reclaim_returned_values(), 0u);
    // Assigning another kind destroys the PagedSource inside the track, and that hands its pages
    // back while the control side lives on.
    paged.track = NoTrack{};
    for (auto& publisher : paged.control.publishers) {
        EXPECT_EQ(publisher.reclaim_returned_values(), 1u);
        EXPECT_FALSE(publisher.publish(page_of(0, 4, 4)));  // nobody reads any more
    }
}

// Page numbers come from dividing by the page length, so 0 has to be refused when the source is
// made.
TEST(PagedSource, APageLengthOfZeroIsRefused) {
    const auto made = new_paged_source(100, 0);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message(), "invalid input: paged source page length must not be 0");
}

}  // namespace
}  // namespace playback
