/*
 * Checks how lists of silent regions are validated, converted and turned into gates, and what the
 * gates answer when asked about a position. Admission brings these steps together for several
 * tracks: it converts the bounds from the schedule's rate to the output rate, checks them against
 * the track lengths and replaces the gates only if the whole schedule passes. A query changes the
 * gate it is put to, so the steps of a query case must run in order on one gate. Refusals are
 * compared by their full message, which also fixes which of several errors is reported first.
 */
#include "playback/silence/silence_gate.hpp"
#include "playback/silence/silence_schedule.hpp"
#include "playback/tracks/player_track.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace playback {
namespace {

using Regions = std::vector<pcm::FrameRange>;
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// Makes regions of one frame with a gap of one frame between them, so none touch and merging
// cannot lower their number. Three from 0 give [0, 1), [2, 3) and [4, 5).
Regions many_regions(std::uint64_t count, std::uint64_t first = 0) {
    Regions r;
    for (std::uint64_t i = 0; i < count; ++i) r.push_back({first + 2 * i, first + 2 * i + 1});
    return r;
}

TEST(SilenceGate, RegionsAreSortedAndMerged) {
    struct Case {
        std::string name;
        Regions regions;
        Regions expected;
    };
    Regions reversed, sorted;  // more regions than an insertion sort handles
    // The test lowers i before the body runs, so the body sees 24 down to 0 and the unsigned index
    // never goes below zero there.
    for (std::uint64_t i = 25; i-- > 0;) reversed.push_back({10 * i, 10 * i + 5});
    for (std::uint64_t i = 0; i < 25; ++i) sorted.push_back({10 * i, 10 * i + 5});
    // Ends are exclusive, so [100, 200) and [200, 300) leave no frame between them and merge. [10,
    // 20) and [21, 30) leave frame 20 audible and must stay apart.
    const Case cases[] = {
        {"touching regions merge", {{100, 200}, {200, 300}}, {{100, 300}}},
        {"a contained region disappears", {{100, 200}, {150, 180}}, {{100, 200}}},
        {"out of order", {{500, 600}, {100, 200}, {150, 520}}, {{100, 600}}},
        {"apart regions stay", {{10, 20}, {21, 30}}, {{10, 20}, {21, 30}}},
        {"many, reversed", reversed, sorted},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto gate = normalize_silence_gate(c.regions, 1000);
        ASSERT_TRUE(gate) << gate.error().message();
        EXPECT_EQ(gate->regions, c.expected);
        // A new gate has no query behind it, so its first answer cannot depend on an earlier
        // position.
        EXPECT_EQ(gate->has_previous_query, 0u);
        EXPECT_EQ(gate->cursor, 0u);
    }
}

TEST(SilenceGate, BadRegionsAreRefused) {
    struct Case {
        std::string name;
        Regions regions;
        std::string expected;
    };
    // The message gives the index and bounds as the caller passed them. In the case checked in the
    // given order both 1 and 2 are bad, and region 1 is reported although region 2 would sort to
    // the front.
    const Case cases[] = {
        {"empty region", {{500, 500}}, "track silence region 0 [500, 500) must be nonempty and within 1000 frames"},
        {"reversed region",
         {{10, 20}, {30, 25}},
         "track silence region 1 [30, 25) must be nonempty and within 1000 frames"},
        {"past the track", {{900, 1001}}, "track silence region 0 [900, 1001) must be nonempty and within 1000 frames"},
        {"checked in the given order",
         {{10, 20}, {800, 2000}, {5, 5}},
         "track silence region 1 [800, 2000) must be nonempty and within 1000 frames"},
        {"too many", many_regions(65537), "track silence has 65537 regions; the maximum is 65536"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 65537 regions end at frame 131073. A limit of 1000 would make them fail for their
        // bounds too, so this case gets a longer track and can only fail for its count.
        const auto gate = normalize_silence_gate(c.regions, c.name == "too many" ? 200000 : 1000);
        ASSERT_FALSE(gate);
        EXPECT_EQ(gate.error().message(), c.expected);
    }
    // The maximum itself is still accepted.
    EXPECT_TRUE(normalize_silence_gate(many_regions(65536), 200000));
}

TEST(SilenceGate, RegionsConvertToTheOutputRateRoundingHalfUp) {
    struct Case {
        std::string name;
        std::uint32_t schedule_rate, output_rate;
        Regions regions;
        Regions expected;
    };
    // Each bound is converted on its own. From 48000 to 44100, frame 24001 becomes 22050.92 and
    // rounds to 22051. From rate 2 to rate 1, the bounds 1 and 3 become 0.5 and 1.5 and round up
    // to 1 and 2.
    const Case cases[] = {
        {"44100 to 48000", 44100, 48000, {{1, 44100}}, {{1, 48000}}},
        {"48000 to 44100", 48000, 44100, {{1, 48000}, {24000, 24001}}, {{1, 44100}, {22050, 22051}}},
        {"a half rounds up", 2, 1, {{1, 3}}, {{1, 2}}},
        {"same rate", 48000, 48000, {{7, 9}}, {{7, 9}}},
        {"the largest bound that fits", 48000, 48000, {{0, kU64Max}}, {{0, kU64Max}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto converted = convert_silence_regions(c.regions, c.output_rate, c.schedule_rate);
        ASSERT_TRUE(converted) << converted.error().message();
        EXPECT_EQ(*converted, c.expected);
    }
    // This bound passes at equal rates, but scaled by 48000/44100 it no longer fits into 64 bits.
    // With a rate of 0 the rates are reported, not the overflow.
    const Regions far{{0, kU64Max}};
    EXPECT_EQ(convert_silence_regions(far, 48000, 44100).error().message(),
              "track silence timeline conversion overflows");
    EXPECT_EQ(convert_silence_regions(far, 48000, 0).error().message(),
              "track silence timeline needs positive rates (source 0, output 48000)");
}

TEST(SilenceGate, QueriesReportSilenceAndEntries) {
    struct Step {
        double position;
        SilenceQuery expected;
    };
    struct Case {
        std::string name;
        Regions regions;
        std::vector<Step> steps;
    };
    // An answer reads as silent, then entered. Staying in a region is not a new entry, but moving
    // back inside it is, as from 151 to 120. Going from 50 to 150 passes over [100, 110), so that
    // counts as entered although 150 is audible. A first query beyond a region has no earlier
    // position and reports no entry.
    const Case cases[] = {
        {"inside, onward, back", {{100, 200}}, {{150, {true, true}}, {151, {true, false}}, {120, {true, true}}}},
        {"walking through a region",
         {{100, 200}},
         {{99, {false, false}}, {100, {true, true}}, {199.5, {true, false}}, {200, {false, false}}}},
        {"a region jumped over still counts as entered",
         {{100, 110}, {300, 400}},
         {{50, {false, false}}, {150, {false, true}}, {160, {false, false}}, {350, {true, true}}}},
        {"a first query outside", {{100, 200}}, {{250, {false, false}}, {260, {false, false}}}},
        {"back to before every region", {{100, 200}}, {{150, {true, true}}, {50, {false, false}}}},
        {"NaN is never silent", {{0, 200}}, {{std::numeric_limits<double>::quiet_NaN(), {false, false}}}},
        {"no regions", {}, {{0, {false, false}}, {5, {false, false}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto gate = normalize_silence_gate(c.regions, 1000);
        ASSERT_TRUE(gate);
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.position);
            EXPECT_EQ(query_silence_gate(*gate, s.position), s.expected);
        }
        // A gate without regions does not record the query, so it still looks as if it had never
        // been asked.
        if (c.regions.empty()) {
            EXPECT_EQ(gate->has_previous_query, 0u);
        }
    }
}

// Gates of three tracks of 1000, 2000 and 3000 frames, at 48000 Hz.
struct Renderer {
    std::vector<SilenceGate> gates = std::vector<SilenceGate>(3);
    std::vector<std::uint64_t> frames{1000, 2000, 3000};
    bool started = false;

    // Changes the gates in place, so successive calls on one object show what an earlier admission
    // left behind.
    std::expected<void, TrackSilenceError> admit(const TrackSilenceSchedule& schedule) {
        return admit_silence_gates(gates, frames, 48000, started, schedule);
    }
};

TEST(SilenceGate, AdmissionRefusesBadSchedules) {
    struct Case {
        std::string name;
        TrackSilenceSchedule schedule;
        bool started;
        std::uint32_t output_rate;
        std::string expected;
    };
    // Several rows break more than one rule to fix the order of the checks. The 40000 regions of
    // track 0 run far past its 1000 frames, yet the total of 40000 + 25537 is reported. Track 7
    // does not exist, but its conversion overflows first. The last row's bounds appear as 48000,
    // so they are checked after conversion.
    const Case cases[] = {
        {"after the first render",
         {{{0, {{1, 2}}}}, 48000},
         true,
         48000,
         "track silence regions must be set before the first render"},
        {"schedule rate 0",
         {{{0, {{1, 2}}}}, 0},
         false,
         48000,
         "track silence timeline needs positive rates (source 0, output 48000)"},
        {"output rate 0",
         {{{0, {{1, 2}}}}, 44100},
         false,
         0,
         "track silence timeline needs positive rates (source 44100, output 0)"},
        {"65537 regions in all",
         {{{0, many_regions(40000)}, {1, many_regions(25537)}}, 48000},
         false,
         48000,
         "track silence has 65537 regions; the maximum is 65536"},
        {"more entries than tracks",
         {{{0, {}}, {1, {}}, {2, {}}, {3, {}}}, 48000},
         false,
         48000,
         "track silence index 3 is outside the 3 prepared tracks"},
        {"an index past the tracks",
         {{{0, {{1, 2}}}, {3, {{1, 2}}}}, 48000},
         false,
         48000,
         "track silence index 3 is outside the 3 prepared tracks"},
        {"track 2 twice",
         {{{2, {{1, 2}}}, {2, {{5, 6}}}}, 48000},
         false,
         48000,
         "track silence schedule repeats track 2"},
        {"the conversion comes before the index check",
         {{{7, {{0, kU64Max}}}}, 44100},
         false,
         48000,
         "track silence timeline conversion overflows"},
        {"conversion overflow",
         {{{0, {{0, kU64Max}}}}, 44100},
         false,
         48000,
         "track silence timeline conversion overflows"},
        {"a region past its own track",
         {{{0, {{10, 1001}}}}, 48000},
         false,
         48000,
         "track silence region 0 [10, 1001) must be nonempty and within 1000 frames"},
        {"regions checked after conversion",
         {{{1, {{44100, 44100}}}}, 44100},
         false,
         48000,
         "track silence region 0 [48000, 48000) must be nonempty and within 2000 frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SilenceGate> gates(3);
        const std::vector<std::uint64_t> frames{1000, 2000, 3000};
        const auto admitted = admit_silence_gates(gates, frames, c.output_rate, c.started, c.schedule);
        ASSERT_FALSE(admitted);
        EXPECT_EQ(admitted.error().message(), c.expected);
    }
}

TEST(SilenceGate, AdmissionIsAllOrNothing) {
    Renderer r;
    ASSERT_TRUE(r.admit({{{0, {{10, 20}}}, {2, {{100, 200}}}}, 48000}));
    // Gives gate 2 a query history, so the refusal below has state it could wrongly reset.
    EXPECT_EQ(query_silence_gate(r.gates[2], 150), (SilenceQuery{true, true}));
    const std::vector<SilenceGate> before = r.gates;

    // Refused at its third entry: nothing changes, query state included.
    const auto refused = r.admit({{{0, {{1, 2}}}, {1, {{3, 4}}}, {2, {{5, 3000000}}}}, 48000});
    ASSERT_FALSE(refused);
    for (std::size_t i = 0; i < r.gates.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.gates[i].regions, before[i].regions);
        EXPECT_EQ(r.gates[i].has_previous_query, before[i].has_previous_query);
        EXPECT_EQ(r.gates[i].previous_position, before[i].previous_position);
        EXPECT_EQ(r.gates[i].cursor, before[i].cursor);
    }

    // Accepted: the scheduled gates are replaced, query state and all; track 0 keeps its gate.
    ASSERT_TRUE(r.admit({{{2, {{1000, 2000}}}, {1, {{0, 10}}}}, 48000}));
    // The schedule named track 2 before track 1: entries go by their index and need not be in
    // track order.
    EXPECT_EQ(r.gates[0].regions, (Regions{{10, 20}}));
    EXPECT_EQ(r.gates[1].regions, (Regions{{0, 10}}));
    EXPECT_EQ(r.gates[2].regions, (Regions{{1000, 2000}}));
    EXPECT_EQ(r.gates[2].has_previous_query, 0u);
}

// The track and the region are converted from 44100 to 48000 separately, and the rounded region
// end must not pass the converted length. With 7 source frames the region [6, 7) becomes [7, 8),
// since 6.53 and 7.62 round up, so the track needs at least 8 frames.
TEST(SilenceGate, ARegionEndingAtTheLastSourceFrameFitsTheConvertedTrack) {
    for (const std::uint64_t frames : {1u, 7u, 1000u, 44099u, 44100u, 44101u}) {
        SCOPED_TRACE(frames);
        auto track = player_track_from_buffer(
            pcm::AudioBuffer{pcm::ChannelLayout::mono(), std::vector<float>(frames, 0.25f), 44100}, 48000);
        ASSERT_TRUE(track) << track.error().message();
        std::vector<SilenceGate> gates(1);
        // The limit is the length the converted track really has, not one computed again here.
        const std::vector<std::uint64_t> track_frames{player_track_frames(*track)};
        const auto admitted =
            admit_silence_gates(gates, track_frames, 48000, false, {{{0, {{frames - 1, frames}}}}, 44100});
        EXPECT_TRUE(admitted) << admitted.error().message();
    }
}

}  // namespace
}  // namespace playback
