/*
 * Checks the edits on a note sequence: insert, remove, split, merge, resize and region
 * replacement. A synthetic pitch track supplies the analysis, sequence_of turns ranges of it into
 * notes, and the tests apply edits and compare ids, ranges, next_id and error texts. Ranges are
 * half open and count source frames, so notes that touch do not overlap. Insert and split take a
 * new id from next_id, while merge, remove and resize need none. A refused edit is expected to
 * leave the notes as they were.
 */
#include "pitch/notes/note_editing.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "json/writer.hpp"
#include "pitch/notes/note_expression.hpp"
#include "pitch/notes/note_sequence_json.hpp"
#include "support/track_fixtures.hpp"

namespace pitch {
namespace {

using testing::make_track;
using Kind = NoteAnalysisError::Kind;

// 16000 Hz take of 200 frames (51200 source frames), voiced at 220 Hz except
// frames 100..119.
PitchTrack edit_track() {
    // Frame k sits at source position k x 256, which decides what a test range holds: 1000..1100
    // contains frame 4 at 1024, while 100..200 contains no frame and needs a manual center.
    return make_track(200, 16000, [](std::size_t k) -> std::optional<float> {
        return k >= 100 && k < 120 ? std::nullopt : std::optional(220.0f);
    });
}

// Notes are appended as listed, without sorting, so callers list them in source order. They pass a
// next_id above the ids used, or the largest value to exhaust the ids.
NoteSequence sequence_of(const PitchTrack& track, std::initializer_list<std::pair<std::uint64_t, FrameRange>> notes,
                         std::uint64_t next_id) {
    NoteSequence sequence{track.source_rate, track.source_frames, {}, next_id};
    for (auto [id, range] : notes) {
        // The manual center of 220 Hz lets a range without a voiced frame become a note too. The
        // result is dereferenced unchecked, so the range must be valid for the track.
        sequence.notes.push_back(*analyze_note_range(track, NoteId{id}, range.start, range.end, 220.0f));
    }
    return sequence;
}

std::vector<std::uint64_t> ids_of(const NoteSequence& sequence) {
    std::vector<std::uint64_t> ids;
    for (const Note& n : sequence.notes) ids.push_back(n.id.value);
    return ids;
}

TEST(NoteEditing, InsertBetweenTouchingNeighbours) {
    const PitchTrack track = edit_track();
    NoteSequence s = sequence_of(track, {{1, {0, 100}}, {2, {200, 300}}}, 3);
    // 100..200 touches both neighbours, which is allowed. The new note takes id 3 from next_id but
    // is stored by position, hence the id order 1, 3, 2.
    const auto id = insert_note(s, track, 100, 200, 220.0f);
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, NoteId{3});
    EXPECT_EQ(s.next_id, 4u);
    EXPECT_EQ(ids_of(s), (std::vector<std::uint64_t>{1, 3, 2}));
    const NoteSequence before = s;
    EXPECT_EQ(insert_note(s, track, 99, 200, 220.0f).error().kind, Kind::Overlap);
    EXPECT_TRUE(notes_equal(s.notes, before.notes));
}

TEST(NoteEditing, RemovedIdsAreNotReused) {
    const PitchTrack track = edit_track();
    NoteSequence s = sequence_of(track, {{1, {0, 100}}, {2, {1000, 1100}}, {3, {2000, 2100}}}, 4);
    ASSERT_TRUE(remove_note(s, NoteId{2}));
    EXPECT_EQ(remove_note(s, NoteId{2}).error().kind, Kind::UnknownNote);
    // The freed range is filled with id 4, not the removed 2. No center is given, so it comes from
    // the voiced frame at 1024.
    EXPECT_EQ(insert_note(s, track, 1000, 1100, std::nullopt).value(), NoteId{4});
}

TEST(NoteEditing, Split) {
    const PitchTrack track = edit_track();
    NoteSequence s = sequence_of(track, {{1, {1000, 20000}}}, 2);
    // Both ends of the note are refused, as a split there would leave an empty part. The later
    // split relies on these refusals changing nothing.
    for (std::uint64_t at : {1000u, 20000u}) {
        const auto refused = split_note(s, track, NoteId{1}, at);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), "invalid vocal note input: split point must be inside the note");
    }
    const auto right = split_note(s, track, NoteId{1}, 8000);
    ASSERT_TRUE(right);
    EXPECT_EQ(*right, NoteId{2});
    EXPECT_EQ(s.next_id, 3u);
    ASSERT_EQ(s.notes.size(), 2u);
    EXPECT_EQ(s.notes[0].range, (FrameRange{1000, 8000}));
    EXPECT_EQ(s.notes[1].range, (FrameRange{8000, 20000}));

    // Frames 100..119 (source 25600..30720) are unvoiced: a part holding only
    // them cannot be derived, and nothing changes.
    NoteSequence gap = sequence_of(track, {{1, {25600, 40000}}}, 2);
    const NoteSequence before = gap;
    // The note was built with a manual center, but its parts are derived from the track alone. The
    // left part has no voiced frame, so the whole split fails although the right part is voiced.
    const auto failed = split_note(gap, track, NoteId{1}, 30720);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(),
              "invalid vocal note input: note range needs voiced analysis or a manually chosen center");
    EXPECT_TRUE(notes_equal(gap.notes, before.notes));
    EXPECT_EQ(gap.next_id, before.next_id);
}

TEST(NoteEditing, MergeNeedsConsecutiveNotes) {
    const PitchTrack track = edit_track();
    NoteSequence s = sequence_of(track, {{3, {0, 100}}, {4, {200, 300}}, {5, {400, 500}}}, 6);
    const char* text = "invalid vocal note input: merge requires consecutive notes in source order";
    EXPECT_EQ(merge_notes(s, track, NoteId{3}, NoteId{5}).error().message(), text);
    EXPECT_EQ(merge_notes(s, track, NoteId{5}, NoteId{3}).error().message(), text);
    // The merged note keeps the left id 4 and also covers the gap, from 200 to 500. Id 5
    // disappears and next_id stays at 6.
    ASSERT_TRUE(merge_notes(s, track, NoteId{4}, NoteId{5}));
    EXPECT_EQ(ids_of(s), (std::vector<std::uint64_t>{3, 4}));
    EXPECT_EQ(s.notes[1].range, (FrameRange{200, 500}));
    EXPECT_EQ(s.next_id, 6u);
}

TEST(NoteEditing, ExhaustedIdsStillAllowShrinkingEdits) {
    const PitchTrack track = edit_track();
    NoteSequence s = sequence_of(track, {{1, {0, 4000}}, {2, {4000, 8000}}}, std::numeric_limits<std::uint64_t>::max());
    // 9000..9100 holds no frame (35 lies at 8960, 36 at 9216) and no center is given, yet the
    // error is about ids, so that check comes before the analysis.
    EXPECT_EQ(insert_note(s, track, 9000, 9100, std::nullopt).error().kind, Kind::IdsExhausted);
    EXPECT_EQ(split_note(s, track, NoteId{1}, 2000).error().kind, Kind::IdsExhausted);
    // These three edits need no new id. Their order matters: the merge uses up note 2, and the
    // remove then takes the merged note, which carries id 1.
    EXPECT_TRUE(resize_note(s, track, NoteId{2}, 4000, 7000));
    EXPECT_TRUE(merge_notes(s, track, NoteId{1}, NoteId{2}));
    EXPECT_TRUE(remove_note(s, NoteId{1}));
}

TEST(NoteEditing, ResizeChecksRangeAndNeighbours) {
    const PitchTrack track = edit_track();
    NoteSequence s = sequence_of(track, {{1, {0, 100}}, {2, {200, 300}}, {3, {400, 500}}}, 4);
    // Note 2 can grow down to 100 and up to 400; one frame more on either side overlaps. The range
    // past the take also runs over note 3 but reports invalid input, so the range is checked
    // before the neighbours.
    const struct {
        const char* name;
        FrameRange range;
        std::optional<Kind> error;
    } cases[] = {
        {"grow to both neighbours", {100, 400}, std::nullopt},
        {"into the left neighbour", {99, 300}, Kind::Overlap},
        {"into the right neighbour", {200, 401}, Kind::Overlap},
        {"empty", {250, 250}, Kind::InvalidInput},
        {"reversed", {300, 200}, Kind::InvalidInput},
        {"past the take", {200, track.source_frames + 1}, Kind::InvalidInput},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoteSequence copy = s;
        const auto result = resize_note(copy, track, NoteId{2}, c.range.start, c.range.end);
        ASSERT_EQ(result.has_value(), !c.error.has_value());
        if (c.error) {
            EXPECT_EQ(result.error().kind, *c.error);
            EXPECT_TRUE(notes_equal(copy.notes, s.notes));
        } else {
            EXPECT_EQ(copy.notes[1].range, c.range);
        }
    }
    EXPECT_EQ(resize_note(s, track, NoteId{2}, 250, 250).error().message(),
              "invalid vocal note input: note range must be inside the source");
}

TEST(NoteEditing, ExpandAnalysisRange) {
    const PitchTrack track = edit_track();
    const NoteSequence s = sequence_of(track, {{1, {100, 200}}, {2, {300, 400}}}, 3);
    // A selection grows to the full range of the notes it touches: 150..160 becomes 100..200,
    // 210..290 lies between the notes and stays, and 150..350 becomes 100..400.
    EXPECT_EQ(expand_note_analysis_range(s, 150, 160).value(), (FrameRange{100, 200}));
    EXPECT_EQ(expand_note_analysis_range(s, 210, 290).value(), (FrameRange{210, 290}));
    EXPECT_EQ(expand_note_analysis_range(s, 150, 350).value(), (FrameRange{100, 400}));
    EXPECT_EQ(expand_note_analysis_range(s, 160, 150).error().message(),
              "invalid vocal note input: note analysis selection is outside the source");
}

TEST(NoteEditing, ReplaceRegionHandsIdsOn) {
    const PitchTrack track = edit_track();
    const NoteSequence s = sequence_of(track, {{7, {100, 200}}, {8, {200, 300}}}, 9);
    // Replacement notes take over old ids by overlap. In the first case 150..250 shares 50 frames
    // with both 7 and 8 and takes 8, so 250..300 finds 8 taken and gets the new id 9. In the
    // second, 100..150 takes 7, and 150..300 shares 50 frames with 7 but 100 with 8.
    const struct {
        const char* name;
        std::vector<FrameRange> replacement;
        std::vector<std::uint64_t> ids;
        std::uint64_t next_id;
    } cases[] = {
        {"equal overlap goes to the later note", {{150, 250}, {250, 300}}, {8, 9}, 10},
        {"each old note finds its successor", {{100, 150}, {150, 300}}, {7, 8}, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The replacement's own ids from 50 up and its next_id of 100 are far from those of the
        // sequence, so one that leaked into the result would show.
        NoteSequence replacement{s.rate, s.source_frames, {}, 100};
        std::uint64_t id = 50;
        for (FrameRange r : c.replacement) {
            replacement.notes.push_back(*analyze_note_range(track, NoteId{id++}, r.start, r.end, 220.0f));
        }
        NoteSequence copy = s;
        ASSERT_TRUE(replace_note_region(copy, 100, 300, replacement));
        EXPECT_EQ(ids_of(copy), c.ids);
        EXPECT_EQ(copy.next_id, c.next_id);
    }

    NoteSequence outside{s.rate, s.source_frames, {*analyze_note_range(track, NoteId{1}, 150, 301, 220.0f)}, 2};
    NoteSequence copy = s;
    const auto refused = replace_note_region(copy, 100, 300, outside);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "invalid vocal note input: replacement note region does not match existing analysis");
    EXPECT_TRUE(notes_equal(copy.notes, s.notes));
}

std::string json_of(const NoteSequence& sequence) {
    return json::write_string(json::Style::Compact, [&](json::Writer& w) { write_note_sequence(w, sequence); }).value();
}

// Every failing edit leaves the stored form of the sequence byte for byte.
TEST(NoteEditing, FailedEditsLeaveTheJsonUnchanged) {
    const PitchTrack track = edit_track();
    const NoteSequence original = sequence_of(track, {{1, {0, 100}}, {2, {25600, 40000}}, {3, {45000, 46000}}}, 4);
    const std::string before = json_of(original);
    const struct {
        const char* name;
        std::function<bool(NoteSequence&)> edit;  // true when it succeeded
    } cases[] = {
        {"overlapping insert", [&](NoteSequence& s) { return insert_note(s, track, 50, 150, 220.0f).has_value(); }},
        {"split into an unvoiced part", [&](NoteSequence& s) { return split_note(s, track, NoteId{2}, 30720).has_value(); }},
        {"merge with a gap note", [&](NoteSequence& s) { return merge_notes(s, track, NoteId{1}, NoteId{3}).has_value(); }},
        {"resize onto a neighbour", [&](NoteSequence& s) { return resize_note(s, track, NoteId{3}, 39000, 46000).has_value(); }},
        {"remove an unknown note", [&](NoteSequence& s) { return remove_note(s, NoteId{9}).has_value(); }},
        {"replacement outside its region", [&](NoteSequence& s) {
             NoteSequence outside{s.rate, s.source_frames, {*analyze_note_range(track, NoteId{1}, 0, 200, 220.0f)}, 2};
             return replace_note_region(s, 0, 100, outside).has_value();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoteSequence copy = original;
        EXPECT_FALSE(c.edit(copy));
        EXPECT_EQ(json_of(copy), before);
    }
}

TEST(NoteEditing, TrackChecks) {
    const PitchTrack track = edit_track();
    NoteSequence s = sequence_of(track, {}, 1);
    PitchTrack zero_rate = track;
    zero_rate.analysis_rate = 0;
    EXPECT_EQ(insert_note(s, zero_rate, 0, 10, 220.0f).error().message(),
              "invalid vocal note input: invalid source pitch track");
    PitchTrack moved = track;
    moved.frames[3].source_position += 1;
    EXPECT_EQ(insert_note(s, moved, 0, 10, 220.0f).error().message(),
              "invalid vocal note input: invalid source pitch track");
    // Here the track itself is valid, but the sequence states another source rate, which gives a
    // text of its own.
    NoteSequence other = s;
    other.rate = 44100;
    EXPECT_EQ(insert_note(other, track, 0, 10, 220.0f).error().message(),
              "invalid vocal note input: edit uses a different source pitch track");
    EXPECT_EQ(insert_note(s, track, 0, 10, std::nanf("")).error().message(),
              "invalid vocal note input: invalid note, analysis data or identifier");
}

}  // namespace
}  // namespace pitch
