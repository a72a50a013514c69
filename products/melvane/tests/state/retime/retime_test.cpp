/*
 * Checks how a requested note timing, given in seconds, becomes a list of frame-based edits, and
 * how notes and warp markers are placed on the timeline. The helpers build notes, a clip and a
 * correction model at one common sample rate, so expected frames can be read straight from the
 * inputs. timings reduces the returned edits to plain values, and their order is part of what is
 * compared.
 */
#include "app/state/retime/retime.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/project_ids.hpp"
#include "resample/time_map.hpp"

namespace app {
namespace {

constexpr std::uint32_t kRate = 44100;

// Key and id are the same number, so a request can name a note or its linked neighbours by that
// one value. The times in seconds are derived from the frames and cannot disagree with them.
engine::NoteView note_at(std::uint64_t id, std::uint64_t start, std::uint64_t end) {
    engine::NoteView n;
    n.id = id;
    n.key = id;
    n.start = start;
    n.end = end;
    n.start_seconds = static_cast<double>(start) / kRate;
    n.end_seconds = static_cast<double>(end) / kRate;
    return n;
}

double seconds(std::uint64_t frame) { return static_cast<double>(frame) / kRate; }

// A clip at 0 with the identity map over 10 s of a 44100 Hz take.
engine::Clip identity_clip() {
    engine::Clip clip;
    clip.time_map = resample::identity_time_map(10 * kRate);
    return clip;
}

engine::ClipCorrection model_of(std::vector<engine::NoteView> notes) {
    engine::ClipCorrection model;
    model.notes = std::move(notes);
    // Equal asset and project rates keep rate conversion out of the expected numbers.
    model.asset_rate = kRate;
    model.project_rate = kRate;
    return model;
}

// The comparable part of a RetimeNote edit; the clip it belongs to is left out.
struct Timing {
    std::uint64_t note = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool ripple = false;
    friend bool operator==(const Timing&, const Timing&) = default;
};

std::vector<Timing> timings(const std::vector<engine::EditOp>& edits) {
    std::vector<Timing> out;
    for (const engine::EditOp& op : edits) {
        const auto* r = std::get_if<engine::edit::RetimeNote>(&op);
        // Another kind of edit fails the test but is skipped rather than dereferenced, so the
        // remaining timings still show in the failure output.
        if (r == nullptr) {
            ADD_FAILURE() << "not a timing edit";
            continue;
        }
        out.push_back({r->note.value, r->start, r->end, r->ripple});
    }
    return out;
}

TEST(NoteRetiming, MovesWithinTheLengthLimitsOfTheNoteAndItsNeighbours) {
    struct Case {
        std::string name;
        std::vector<engine::NoteView> notes;
        // Filled in this order: note, new start and end in seconds, linked previous note, linked
        // next note, ripple.
        RetimeRequest request;
        std::vector<Timing> expected;
    };
    // P [1000, 2000), M [2000, 3000), N [3000, 4000) share their boundaries.
    const std::vector<engine::NoteView> three = {note_at(1, 1000, 2000), note_at(2, 2000, 3000),
                                                 note_at(3, 3000, 4000)};
    // A note may grow to four times its length, but to at least 64 frames: 100 frames stop at 400,
    // while 10 frames reach 64 instead of 40. It may shrink to a quarter, but not below 16 frames,
    // so 10 frames asked to become 2 end at 16. Without ripple, an end requested at 2500 is cut
    // back to 2000, where the next note starts; that is where the end already was, so no edit
    // results.
    const std::vector<Case> cases = {
        // The previous note keeps a quarter of its 1000 frames.
        {"shared boundary dragged far left",
         three,
         {2, 0.0, seconds(3000), 1, std::nullopt, false},
         {{1, 1000, 1250, false}, {2, 1250, 3000, false}}},
        {"100 frames stretched to 500 gives four times",
         {note_at(1, 1000, 1100)},
         {1, seconds(1000), seconds(1500), std::nullopt, std::nullopt, false},
         {{1, 1000, 1400, false}}},
        {"10 frames stretched stops at 64",
         {note_at(1, 1000, 1010)},
         {1, seconds(1000), seconds(1200), std::nullopt, std::nullopt, false},
         {{1, 1000, 1064, false}}},
        {"10 frames shrunk stops at 16",
         {note_at(1, 1000, 1010)},
         {1, seconds(1000), seconds(1002), std::nullopt, std::nullopt, false},
         {{1, 1000, 1016, false}}},
        {"unchanged with unchanged linked neighbours", three, {2, seconds(2000), seconds(3000), 1, 3, false}, {}},
        {"without ripple the end stops at the next note",
         {note_at(1, 1000, 2000), note_at(2, 2000, 3000)},
         {1, seconds(1000), seconds(2500), std::nullopt, std::nullopt, false},
         {}},
        {"with ripple the end passes the next note's start",
         {note_at(1, 1000, 2000), note_at(2, 2000, 3000)},
         {1, seconds(1000), seconds(2500), std::nullopt, 2, true},
         {{1, 1000, 2500, true}}},
        {"an earlier move: previous, moved, next",
         three,
         {2, seconds(1900), seconds(2900), 1, 3, false},
         {{1, 1000, 1900, false}, {2, 1900, 2900, false}, {3, 2900, 4000, false}}},
        {"a later move: next, moved, previous",
         three,
         {2, seconds(2100), seconds(3100), 1, 3, false},
         {{3, 3100, 4000, false}, {2, 2100, 3100, false}, {1, 1000, 2100, false}}},
        {"a link to a note that is not the neighbour counts not",
         three,
         {3, seconds(3000), seconds(3500), 1, std::nullopt, false},
         {{3, 3000, 3500, false}}},
        {"an unknown note", three, {9, 0.0, 1.0, std::nullopt, std::nullopt, false}, {}},
    };
    const engine::Clip clip = identity_clip();
    const engine::ClipId clip_id = engine::new_clip_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Order counts here. Moving earlier shortens the previous note first, and moving later
        // shortens the next note first, so the notes do not overlap after any single edit in the
        // list.
        EXPECT_EQ(timings(retime_edits(clip, clip_id, 0.0, model_of(c.notes), c.request)), c.expected);
    }
}

TEST(NoteRetiming, TheTimelineRangeFollowsTheTimeMapAndElseTheTimes) {
    engine::Clip clip = identity_clip();
    const engine::NoteView note = note_at(1, 44100, 88200);
    EXPECT_EQ(note_timeline_range(clip, note, 0.0, kRate), (TimelineRange{44100, 88200}));
    // Past the end of the map: the note's times less the clip's offset.
    clip.time_map = resample::identity_time_map(1000);
    // The map now covers 1000 frames and the note starts at 44100. Its times are 1.0 s and 2.0 s;
    // less the 0.5 s offset that gives 0.5 s and 1.5 s, or 22050 and 66150 frames.
    EXPECT_EQ(note_timeline_range(clip, note, 0.5, kRate), (TimelineRange{22050, 66150}));
}

TEST(NoteRetiming, AWarpMarkerOutsideTheListTakesItsSourceFromTheTime) {
    engine::Clip clip = identity_clip();
    const engine::ClipId id = engine::new_clip_id();
    const engine::edit::MoveWarpMarker inside = warp_marker_move(clip, id, 0.0, kRate, 1, 1.0);
    EXPECT_EQ(inside.source, 10u * kRate);  // the marker's own source frame
    EXPECT_EQ(inside.render, kRate);
    // No marker has index 7, so the source is worked out from the time: 1.25 s less 0.25 s is 1 s,
    // or 44100 frames, the same as the render position. The index is passed on unchanged.
    const engine::edit::MoveWarpMarker outside = warp_marker_move(clip, id, 0.25, kRate, 7, 1.25);
    EXPECT_EQ(outside.source, kRate);
    EXPECT_EQ(outside.render, kRate);
    EXPECT_EQ(outside.index, 7u);
}

// Casting NaN, a negative or a far too large double to an unsigned integer is undefined in C++, so
// these inputs need fixed answers: zero for the first two and the largest value for the last.
// Halves go up, 2.5 to 3, not to the even neighbour.
TEST(NoteRetiming, FramesSaturate) {
    EXPECT_EQ(round_frames(std::nan("")), 0u);
    EXPECT_EQ(round_frames(-3.0), 0u);
    EXPECT_EQ(round_frames(2.5), 3u);
    EXPECT_EQ(round_frames(1e30), std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace app
