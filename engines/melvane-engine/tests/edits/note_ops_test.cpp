/*
 * Applies single note operations to a clip with apply_note_op and checks what happens to the data
 * attached to notes by id: pitch edits, formants and manual matches. The clips mostly start
 * without notes of their own, so an operation first takes the notes from the analysis passed in
 * and then changes that copy. Splits, merges, range changes and removals must keep the attached
 * lists in step with the notes. A refused operation must leave the clip exactly as it was,
 * including its lack of own notes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "edit_fixtures.hpp"
#include "engine/edits/note_edits.hpp"

namespace engine {
namespace {

using namespace engine::testing;

pitch::NoteEdit curve_edit(std::uint64_t note, std::vector<pitch::DrawnPoint> curve, float cents = 0.0f) {
    pitch::NoteEdit edit;
    edit.id = {note};
    edit.manual_cents = cents;
    edit.curve = std::move(curve);
    return edit;
}

fx::FormantSettings formant_of(float shift) {
    fx::FormantSettings settings;
    settings.shift_semitones = shift;
    return settings;
}

// The clip has no notes of its own, so the first successful operation gives it a copy of the
// analysis notes, and later operations on the same clip build on that copy.
Clip take_clip() {
    Clip clip;
    clip.asset = kTake;
    clip.time_map = resample::identity_time_map(51200);
    return clip;
}

// The search result is used unchecked, so the clip must have notes of its own and one of them must
// have this id.
const pitch::Note& note(const Clip& clip, std::uint64_t id) {
    return *std::ranges::find_if(clip.notes->notes, [id](const pitch::Note& n) { return n.id.value == id; });
}

// Splits note 2 at 16000. The first part keeps id 2 and the second takes the next free id, 4; both
// get the manual offset and the formant settings.
TEST(NoteOps, SplitGivesEachPartItsTrimmedEditAndFormant) {
    const AnalysisResult analysis = take_analysis();
    Clip clip = take_clip();
    clip.note_edits = {curve_edit(2, {{13000, 10.0f}, {19000, 40.0f}}, 12.0f)};
    clip.note_formants = {{{2}, formant_of(2.0f)}};
    ASSERT_TRUE(apply_note_op(clip, analysis, {NoteOp::Split{16000, {2}}}));

    ASSERT_TRUE(clip.notes);
    EXPECT_EQ(note(clip, 2).range, (pitch::FrameRange{12800, 16000}));
    EXPECT_EQ(note(clip, 4).range, (pitch::FrameRange{16000, 19200}));
    ASSERT_EQ(clip.note_edits.size(), 2u);
    // The curve rises 30 cents over 6000 frames, from 13000 to 19000. At the cut, 16000 gives 10 +
    // 30 * 3000 / 6000 = 25, and 15999, the last frame of the first part, gives slightly less.
    // Before the first point and after the last the value is held, so 12800 gets 10 and 19199 gets
    // 40.
    const std::vector<pitch::DrawnPoint> first = {{12800, 10.0f}, {13000, 10.0f}, {15999, 10.0f + 30.0f * 2999 / 6000}};
    const std::vector<pitch::DrawnPoint> second = {{16000, 25.0f}, {19000, 40.0f}, {19199, 40.0f}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        pitch::NoteEdit edit = clip.note_edits[i];
        expect_curve(edit.curve, i == 0 ? first : second);
        // The curve was compared with a tolerance above. Clearing it allows an exact comparison of
        // the id, the manual offset and the rest.
        edit.curve.clear();
        EXPECT_EQ(edit, curve_edit(i == 0 ? 2 : 4, {}, 12.0f));
    }
    EXPECT_EQ(clip.note_formants, (std::vector<NoteFormant>{{{2}, formant_of(2.0f)}, {{4}, formant_of(2.0f)}}));
}

// Merges note 2 into note 1 and checks which attached data survives under id 1. Each row fills
// only the lists it is about.
TEST(NoteOps, MergeCarriesEditsFormantsAndManualMatches) {
    const auto first_edit = curve_edit(1, {{0, 5.0f}, {7999, 6.0f}}, 1.0f);
    const auto second_edit = curve_edit(2, {{12800, 7.0f}, {19199, 8.0f}}, 2.0f);
    const pitch::ManualMatch first_match{{1}, pitch::NoteId{50}};
    const pitch::ManualMatch second_match{{2}, pitch::NoteId{60}};
    const pitch::ManualMatch second_skip{{2}, std::nullopt};
    struct Case {
        const char* name;
        std::vector<pitch::NoteEdit> edits;
        std::vector<NoteFormant> formants;
        std::vector<pitch::ManualMatch> manual;
        std::vector<pitch::NoteEdit> expected_edits;
        std::vector<NoteFormant> expected_formants;
        std::vector<pitch::ManualMatch> expected_manual;
    };
    // When only the second note has an edit, that edit is kept whole, with its offset of 2, and
    // just changes its id.
    pitch::NoteEdit moved = second_edit;
    moved.id = {1};
    pitch::NoteEdit joined = first_edit;
    // When both have edits, the first note's id and offset of 1 stay and the second curve is added
    // behind the first. The points remain in order because note 1 ends at 8000, before note 2
    // starts at 12800.
    joined.curve.insert(joined.curve.end(), second_edit.curve.begin(), second_edit.curve.end());
    // Two rows list the second note's entry before the first's, so the outcome must depend on the
    // ids and not on the order of the list.
    const Case cases[] = {
        {"unedited second into edited first", {first_edit}, {}, {}, {first_edit}, {}, {}},
        {"edited second into unedited first", {second_edit}, {}, {}, {moved}, {}, {}},
        {"both edited: the curves join", {second_edit, first_edit}, {}, {}, {joined}, {}, {}},
        {"second's formant moves to the first", {}, {{{2}, formant_of(3.0f)}}, {}, {}, {{{1}, formant_of(3.0f)}}, {}},
        {"the first's formant wins",
         {},
         {{{2}, formant_of(3.0f)}, {{1}, formant_of(1.0f)}},
         {},
         {},
         {{{1}, formant_of(1.0f)}},
         {}},
        {"the second's first match moves to the first",
         {},
         {},
         {second_match, second_skip},
         {},
         {},
         {{{1}, pitch::NoteId{60}}, second_skip}},
        {"a match of the first drops the second's",
         {},
         {},
         {second_match, first_match, second_skip},
         {},
         {},
         {first_match}},
    };
    const AnalysisResult analysis = take_analysis();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip = take_clip();
        clip.note_edits = c.edits;
        clip.note_formants = c.formants;
        // Manual matches are stored in the reference, so one has to exist even for rows without
        // matches.
        clip.reference.emplace();
        clip.reference->manual = c.manual;
        ASSERT_TRUE(apply_note_op(clip, analysis, {NoteOp::Merge{{1}, {2}}}));
        // The merged note runs from the start of note 1 to the end of note 2 and so takes in the
        // gap from 8000 to 12800.
        EXPECT_EQ(note(clip, 1).range, (pitch::FrameRange{0, 19200}));
        EXPECT_EQ(clip.note_edits, c.expected_edits);
        EXPECT_EQ(clip.note_formants, c.expected_formants);
        EXPECT_EQ(clip.reference->manual, c.expected_manual);
    }
}

// Three operations run in order on one clip, each starting from the notes the last one left.
TEST(NoteOps, RemoveAndSetRangeKeepTheNotesData) {
    const AnalysisResult analysis = take_analysis();
    Clip clip = take_clip();
    clip.note_edits = {curve_edit(2, {{12800, 10.0f}, {19199, 20.0f}}), curve_edit(3, {{26000, 1.0f}})};
    clip.note_formants = {{{3}, formant_of(1.0f)}, {{2}, formant_of(2.0f)}};
    clip.reference.emplace();
    // Note 3 has two matches with one of note 2 between them; removing the note must drop both and
    // keep the other.
    clip.reference->manual = {{{3}, pitch::NoteId{9}}, {{2}, std::nullopt}, {{3}, std::nullopt}};

    ASSERT_TRUE(apply_note_op(clip, analysis, {NoteOp::Remove{{3}}}));
    EXPECT_EQ(clip.notes->notes.size(), 2u);
    EXPECT_EQ(clip.note_edits, (std::vector{curve_edit(2, {{12800, 10.0f}, {19199, 20.0f}})}));
    EXPECT_EQ(clip.note_formants, (std::vector<NoteFormant>{{{2}, formant_of(2.0f)}}));
    EXPECT_EQ(clip.reference->manual, (std::vector<pitch::ManualMatch>{{{2}, std::nullopt}}));

    ASSERT_TRUE(apply_note_op(clip, analysis, {NoteOp::SetRange{14000, 16000, {2}}}));
    EXPECT_EQ(note(clip, 2).range, (pitch::FrameRange{14000, 16000}));
    // The curve climbs 10 cents over the 6399 frames from 12800 to 19199. The new start at 14000
    // is 1200 frames in, about 11.88 cents, and the new last frame 15999 is 3199 frames in, about
    // 15 cents. Shrinking the note thus cuts the curve and does not squeeze it.
    const float at_start = 10.0f + 10.0f * 1200 / 6399;
    const float at_end = 10.0f + 10.0f * 3199 / 6399;
    expect_curve(clip.note_edits[0].curve, {{14000, at_start}, {15999, at_end}});

    // This range is free only because note 3 was removed above. The new note gets id 4, so the
    // removed id is not used again.
    ASSERT_TRUE(apply_note_op(clip, analysis, {NoteOp::Insert{25600, 32000, 230.0f}}));
    EXPECT_EQ(note(clip, 4).range, (pitch::FrameRange{25600, 32000}));
    EXPECT_EQ(note(clip, 4).center, 230.0f);
    EXPECT_EQ(clip.note_edits.size(), 1u);
}

TEST(NoteOps, FailedOperationLeavesTheClipAsItWas) {
    const AnalysisResult analysis = take_analysis();
    struct Case {
        const char* name;
        bool own_notes;
        NoteOp op;
        std::string message;
    };
    // Note 2 covers 12800 to 19200. A split exactly at its start is refused as well as one at
    // 20000, since either would leave an empty or reversed part. The range ending at 26000 runs
    // 400 frames into note 3, which starts at 25600.
    const Case cases[] = {
        {"split outside the note",
         true,
         {NoteOp::Split{12800, {2}}},
         "invalid project: invalid vocal note input: split point must be inside the note"},
        {"split outside, analysis notes",
         false,
         {NoteOp::Split{20000, {2}}},
         "invalid project: invalid vocal note input: split point must be inside the note"},
        {"range over a neighbour", true, {NoteOp::SetRange{12800, 26000, {2}}}, "invalid project: vocal notes overlap"},
        {"unknown note", true, {NoteOp::Remove{{8}}}, "invalid project: note ID or range does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip = take_clip();
        // Without this the operation works from the analysis notes, and the final comparison then
        // also shows that a refused operation leaves no copied notes behind.
        if (c.own_notes) clip.notes = analysis.notes;
        // Gives the clip attached data, so a half-done change to these lists would show in the
        // comparison.
        clip.note_edits = {curve_edit(2, {{13000, 10.0f}})};
        clip.note_formants = {{{2}, formant_of(2.0f)}};
        const Clip before = clip;
        const auto result = apply_note_op(clip, analysis, c.op);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), c.message);
        EXPECT_TRUE(clip == before);
    }
}

}  // namespace
}  // namespace engine
