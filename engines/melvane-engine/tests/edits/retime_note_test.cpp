/*
 * Checks retime_note, which places a note at a new render start and end by rewriting the clip's
 * time map while the notes keep their source ranges. Tables cover exact marker lists and exact
 * refusals, and a smaller one covers push_warp_segment, which keeps stretches within four times. A
 * random test then checks general rules on generated maps and notes. Marker pairs are source
 * position first, render position second. In these tests a refusal must leave the clip unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "edit_fixtures.hpp"
#include "engine/edits/note_edits.hpp"

namespace engine {
namespace {

using namespace engine::testing;
using resample::WarpMarker;
using Markers = std::vector<WarpMarker>;

// Used as a source length that no test range can exceed, and for a map end where a ripple
// overflows.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// A clip with its own notes over the given ranges (ids 1, 2, ...) and the map.
Clip clip_with(std::vector<pitch::FrameRange> ranges, Markers markers) {
    Clip clip;
    clip.asset = kTake;
    // The unwrap needs a valid map, so markers must start at (0, 0) and stay in order.
    clip.time_map = resample::time_map_from_markers(std::move(markers)).value();
    pitch::NoteSequence notes{16000, kMax, {}, ranges.size() + 1};
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        pitch::Note note;
        note.id = {i + 1};
        note.range = ranges[i];
        notes.notes.push_back(note);
    }
    clip.notes = notes;
    return clip;
}

TEST(RetimeNote, SnapsStretchesAndMovesMarkers) {
    // Here the third note starts 2000 frames after the second ends, near enough to limit or
    // attract the second note's end.
    const std::vector<pitch::FrameRange> close = {{1000, 2000}, {3000, 4000}, {6000, 7000}};
    // Here the third note is far away, so the second can grow to four times its length without
    // reaching it.
    const std::vector<pitch::FrameRange> wide = {{1000, 2000}, {3000, 4000}, {20000, 21000}};
    const Markers identity = {{0, 0}, {40000, 40000}};
    struct Case {
        const char* name;
        Clip clip;
        std::uint64_t note, start, end;
        bool ripple;
        Markers expected;
    };
    // In the first row the start snaps to 2000, and source 2000 to 3000 gets no render time. In
    // the second the snapped note takes exactly 4000 frames for 1000, the allowed limit; in the
    // third it would take 4002, so the start stays at 2003. A last note ending at 11000 keeps its
    // 2000 frame tail, which moves the map's end to 13000. With ripple the note's end shifts by
    // 1998 and so do the markers at 5000, 8000 and 40000.
    const Case cases[] = {
        {"start 30 frames into the previous note snaps to its end",
         clip_with(close, identity),
         2,
         1970,
         4000,
         false,
         {{0, 0}, {2000, 2000}, {3000, 2000}, {4000, 4000}, {6000, 6000}, {40000, 40000}}},
        {"start 3 frames after the previous note touches it",
         clip_with(wide, identity),
         2,
         2003,
         6000,
         false,
         {{0, 0}, {2000, 2000}, {3000, 2000}, {4000, 6000}, {20000, 20000}, {40000, 40000}}},
        {"touching would pass four times: no snap",
         clip_with(wide, identity),
         2,
         2003,
         6002,
         false,
         {{0, 0}, {2000, 2000}, {2003, 2003}, {3000, 2003}, {4000, 6002}, {20000, 20000}, {40000, 40000}}},
        {"the last note past the render end moves the map's end",
         clip_with({{1000, 2000}, {6000, 8000}}, {{0, 0}, {10000, 10000}}),
         2,
         6000,
         11000,
         false,
         {{0, 0}, {2000, 2000}, {6000, 6000}, {8000, 11000}, {10000, 13000}}},
        {"ripple shifts every later marker and does not snap the end",
         clip_with(close, {{0, 0}, {5000, 5000}, {8000, 8000}, {40000, 40000}}),
         2,
         3000,
         5998,
         true,
         {{0, 0}, {2000, 2000}, {3000, 3000}, {4000, 5998}, {5000, 6998}, {8000, 9998}, {40000, 41998}}},
        {"without ripple the same end snaps to the next note",
         clip_with(close, {{0, 0}, {5000, 5000}, {8000, 8000}, {40000, 40000}}),
         2,
         3000,
         5998,
         false,
         {{0, 0}, {2000, 2000}, {3000, 3000}, {4000, 6000}, {6000, 6000}, {8000, 8000}, {40000, 40000}}},
        {"a first note keeps the map's start",
         clip_with(close, identity),
         1,
         500,
         2000,
         false,
         {{0, 0}, {1000, 500}, {2000, 2000}, {3000, 3000}, {40000, 40000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip = c.clip;
        // The analysis may be null here because each clip has notes of its own.
        const auto result = retime_note(clip, nullptr, {c.note}, c.start, c.end, c.ripple);
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(clip.time_map.markers(), c.expected);
        EXPECT_EQ(clip.notes, c.clip.notes) << "notes keep their source ranges";
    }
}

TEST(RetimeNote, RefusalsLeaveTheClipUnchanged) {
    const std::vector<pitch::FrameRange> close = {{1000, 2000}, {3000, 4000}, {6000, 7000}};
    const Markers identity = {{0, 0}, {40000, 40000}};
    struct Case {
        const char* name;
        Clip clip;
        std::uint64_t note, start, end;
        bool ripple;
        std::string message;
    };
    Clip analysed = clip_with(close, identity);
    // With no notes in the clip and a null analysis, there is nowhere to find the note.
    analysed.notes.reset();
    // An overlap of 70 frames is refused, while 30 frames snapped in the table above. Taking 200
    // frames for 1000 is a fifth, below the quarter limit. In the row without a render span,
    // source 3000 to 4000 lies wholly at render 3000. The overflowing ripple shifts an end that is
    // 10 below the 64-bit limit by 100.
    const Case cases[] = {
        {"start 70 frames into the previous note", clip_with(close, identity), 2, 1930, 4000, false,
         "invalid project: retimed note overlaps neighboring note"},
        {"end past the next note", clip_with(close, identity), 2, 3000, 6100, false,
         "invalid project: retimed note overlaps neighboring note"},
        {"end before start", clip_with(close, identity), 2, 3500, 3500, true,
         "invalid project: retimed note overlaps neighboring note"},
        {"shorter than a quarter", clip_with(close, identity), 2, 3000, 3200, false,
         "invalid project: time stretch on source frames 3000..4000 exceeds the supported 1/4 to 4 times duration"},
        {"no render span", clip_with(close, {{0, 0}, {3000, 3000}, {4000, 3000}, {40000, 39000}}), 2, 3000, 4000, false,
         "invalid project: note has no audible render span"},
        {"ripple past 64 bits", clip_with(close, {{0, 0}, {4000, 4000}, {40000, kMax - 10}}), 2, 3000, 4100, true,
         "invalid project: ripple timing overflow"},
        {"unknown note", clip_with(close, identity), 9, 0, 10, false, "project object does not exist: note NoteId(9)"},
        {"no notes and no analysis", analysed, 1, 0, 10, false,
         "project object does not exist: analysis for 6f9619ff-8b86-4d01-b42d-00cf4fc964ff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip = c.clip;
        const auto result = retime_note(clip, nullptr, {c.note}, c.start, c.end, c.ripple);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), c.message);
        EXPECT_TRUE(clip == c.clip);
    }
}

// Note 3 covers source 25600 to 32000 and doubles from 6400 to 12800 render frames. No note
// follows, so the tail up to 51200 takes up the change.
TEST(RetimeNote, UsesTheAnalysisNotesWhenTheClipHasNone) {
    const AnalysisResult analysis = take_analysis();
    Clip clip;
    clip.asset = kTake;
    clip.time_map = resample::identity_time_map(51200);
    ASSERT_TRUE(retime_note(clip, &analysis, {3}, 25600, 38400, false));
    EXPECT_EQ(clip.time_map.markers(),
              (Markers{{0, 0}, {19200, 19200}, {25600, 25600}, {32000, 38400}, {51200, 51200}}));
    // Retiming reads the analysis notes but does not copy them into the clip, unlike the note
    // operations.
    EXPECT_FALSE(clip.notes);
}

TEST(RetimeNote, SegmentsSplitBeyondFourTimes) {
    struct Case {
        const char* name;
        WarpMarker a, b;
        Markers expected;
    };
    // Taking 100 source frames in 10 render frames is beyond a quarter, so 10 frames run at unit
    // rate and the other 90 are cut. Taking them in 1000 is beyond four times, so all 100 run at
    // unit rate and the last position holds for 900 frames. Equal points add no marker, since a
    // segment must advance in at least one coordinate.
    const Case cases[] = {
        {"within the limit", {0, 0}, {100, 300}, {{0, 0}, {100, 300}}},
        {"too little render time: unit rate, then a cut", {0, 0}, {100, 10}, {{0, 0}, {10, 10}, {100, 10}}},
        {"too much render time: unit rate, then a hold", {0, 0}, {100, 1000}, {{0, 0}, {100, 100}, {100, 1000}}},
        {"no source: a hold", {50, 0}, {50, 30}, {{50, 0}, {50, 30}}},
        {"no render: a cut", {0, 30}, {100, 30}, {{0, 30}, {100, 30}}},
        {"equal points", {5, 5}, {5, 5}, {{5, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list has to hold the segment's start already; the call adds only what comes after
        // it.
        Markers markers = {c.a};
        push_warp_segment(markers, c.a, c.b);
        EXPECT_EQ(markers, c.expected);
    }
}

// Random maps within four times, random notes, random retimes: every call
// either gives a valid map that keeps what it must, or refuses with a known
// text and leaves the clip alone.
TEST(RetimeNote, RandomRetimesGiveValidMapsOrKnownRefusals) {
    // A fixed seed repeats the same rounds with the same standard library, and the trace names the
    // round that failed.
    constexpr std::uint64_t kSeed = 0x5eed3017;
    std::mt19937_64 rng(kSeed);
    auto uniform = [&](std::uint64_t lo, std::uint64_t hi) {
        return std::uniform_int_distribution<std::uint64_t>(lo, hi)(rng);
    };
    std::size_t successes = 0;
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE("seed " + std::to_string(kSeed) + " round " + std::to_string(round));
        Markers markers = {{0, 0}};
        const std::uint64_t segments = uniform(1, 5);
        for (std::uint64_t s = 0; s < segments; ++s) {
            const std::uint64_t length = uniform(1, 4000);
            // The lower bound is a quarter rounded up: a length of 5 gives 2, where rounding down
            // would give 1 and a stretch below the limit.
            const std::uint64_t render = uniform((length + 3) / 4, 4 * length);
            markers.push_back({markers.back().source + length, markers.back().render + render});
        }
        const std::uint64_t source_end = markers.back().source;
        std::vector<std::uint64_t> cuts;
        const std::uint64_t note_count = uniform(1, 5);
        for (std::uint64_t k = 0; k < 2 * note_count; ++k) cuts.push_back(uniform(0, source_end));
        std::ranges::sort(cuts);
        // Sorted cuts without duplicates make each range non-empty and keep the ranges in order
        // and apart.
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        std::vector<pitch::FrameRange> ranges;
        // Cuts are used in pairs, and an odd one at the end is left out. If duplicates leave a
        // single cut, there is no range and the round is skipped.
        for (std::size_t k = 0; k + 1 < cuts.size(); k += 2) ranges.push_back({cuts[k], cuts[k + 1]});
        if (ranges.empty()) continue;
        const Clip before = clip_with(ranges, markers);
        Clip clip = before;

        const std::size_t index = uniform(0, ranges.size() - 1);
        const auto spans = resample::map_source_span_to_render(before.time_map, ranges[index]);
        const std::uint64_t anchor = spans.empty() ? 0 : spans.front().start;
        // The two branches keep the unsigned subtraction from wrapping for notes that render near
        // zero.
        const std::uint64_t start = anchor > 200 ? uniform(anchor - 200, anchor + 200) : uniform(0, anchor + 200);
        // The length can be zero or a little over four times the note's, so refusals are drawn as
        // well as successes.
        const std::uint64_t end = start + uniform(0, 4 * (ranges[index].end - ranges[index].start) + 100);
        const bool ripple = uniform(0, 1) == 1;

        // Finds the end of the nearest earlier note that has any render time. Notes without render
        // time are passed over, and with no such note the value stays 0 and the marker check below
        // has nothing to compare.
        std::uint64_t previous_end = 0;
        for (std::size_t j = index; j-- > 0;) {
            if (!resample::map_source_span_to_render(before.time_map, ranges[j]).empty()) {
                previous_end = ranges[j].end;
                break;
            }
        }

        const auto result = retime_note(clip, nullptr, {index + 1}, start, end, ripple);
        if (!result) {
            const std::string text = result.error().message();
            const bool known = text == "invalid project: retimed note overlaps neighboring note" ||
                               text == "invalid project: note has no audible render span" ||
                               text == "invalid project: ripple timing overflow" ||
                               text.starts_with("invalid project: time stretch on source frames") ||
                               text ==
                                   "invalid project: a time map must start at (0, 0) and increase in at least one "
                                   "coordinate per segment";
            // A text outside this list means the retime failed in a way that callers and the table
            // above don't know.
            EXPECT_TRUE(known) << text;
            EXPECT_TRUE(clip == before);
            continue;
        }
        ++successes;
        const Markers& after = clip.time_map.markers();
        // Builds the map again from its markers, so their order and start are checked
        // independently of the retime.
        ASSERT_TRUE(resample::time_map_from_markers(after));
        EXPECT_TRUE(resample::check_stretch_ratio_limits(clip.time_map));
        // A retime may move the render end but must still cover the same source frames.
        EXPECT_EQ(resample::time_map_source_end(clip.time_map), source_end);
        // Markers before the end of that earlier note must be the same; from its end onward the
        // map may be rewritten.
        for (std::size_t k = 0; k < markers.size() && markers[k].source < previous_end; ++k) {
            ASSERT_LT(k, after.size());
            EXPECT_EQ(after[k], markers[k]);
        }
        const auto moved = resample::map_source_span_to_render(clip.time_map, ranges[index]);
        ASSERT_FALSE(moved.empty());
        const std::uint64_t landed = moved.front().start;
        // The start may snap to the previous note, so it need not land exactly where asked. The
        // larger value comes first in the subtraction to avoid an unsigned wrap.
        EXPECT_LE(landed > start ? landed - start : start - landed, 66u) << "requested " << start << " got " << landed;
    }
    // Without this the test would pass even if every retime were refused.
    EXPECT_GT(successes, 0u);
}

}  // namespace
}  // namespace engine
