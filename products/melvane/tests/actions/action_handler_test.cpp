/*
 * Applies actions to a real session of the demo take and checks what they leave behind: stored
 * edits, undo steps, the revision, notices and render requests. The tests go through the fixture's
 * apply() and then read the project, the note model or the application state back. Notes are
 * addressed by their index in the model, and an edit may change that model. Tests that need a
 * note's earlier bounds after a change therefore hold a copy of its view, not a reference.
 */
#include "app/actions/action_handler.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "actions/handler_fixtures.hpp"
#include "app/state/edits/note_commands.hpp"
#include "engine/edits/edit_op.hpp"

namespace app {
namespace {

using testing::HandlerFixture;

// A type of its own gives these tests their own suite name, since gtest names the suite after the
// fixture class.
class ActionHandler : public HandlerFixture {};

// Pitches are in semitones and manual_cents in hundredths of one. A move by 0.0004 is 0.04 cents
// and must leave even the revision alone, while a move by 0.5 is stored as 50 cents.
TEST_F(ActionHandler, APitchMoveBelowTheThresholdMakesNoEdit) {
    const engine::NoteView& n = notes()[0];
    const std::uint64_t before = revision();
    apply(action::Canvas{kavri_pitch::SetPitches{{{n.id, n.target_pitch + 0.0004f}}, true}});
    EXPECT_EQ(revision(), before);
    EXPECT_EQ(undo_steps(), 0u);
    // A real move is one undo step.
    apply(action::Canvas{kavri_pitch::SetPitches{{{n.id, n.target_pitch + 0.5f}}, true}});
    EXPECT_EQ(undo_steps(), 1u);
    ASSERT_NE(edit_of(0), nullptr);
    EXPECT_NEAR(edit_of(0)->manual_cents, 50.0f, 0.01f);  // float pitches: a hundredth of a cent
}

// The bool in these actions says whether to commit. The last action repeats the lane value of the
// preview before it with the flag set and does make an edit, so it was the flag, not the value,
// that held the earlier ones back.
TEST_F(ActionHandler, PreviewsWithoutTheCommitFlagChangeNothing) {
    const engine::NoteView& n = notes()[0];
    apply(action::Canvas{kavri_pitch::SetPitches{{{n.id, n.target_pitch + 1.0f}}, false}});
    apply(action::Canvas{kavri_pitch::SetLaneValues{{{n.id, 0.5f}}, false, kavri_pitch::LaneKind::Drift}});
    apply(action::EditLane{{std::vector<kavri_pitch::NoteValue>{{n.id, 0.5f}}, false, kavri_pitch::LaneKind::Drift}});
    EXPECT_EQ(undo_steps(), 0u);
    apply(action::EditLane{{std::vector<kavri_pitch::NoteValue>{{n.id, 0.5f}}, true, kavri_pitch::LaneKind::Drift}});
    ASSERT_NE(edit_of(0), nullptr);
    EXPECT_EQ(edit_of(0)->parameters.drift, 0.5f);
}

// The flag marks an edit as part of a drag. Thirty such edits make one step, ending at a centre of
// 1.0. Then 0.2 and 0.3 share the second step, and 0.4 without the flag is the third. Undoing
// therefore goes to 0.3, then 1.0, then the original, and never stops at 0.2.
TEST_F(ActionHandler, AContinuingDragIsOneUndoStepAndAnEditWithoutTheFlagEndsIt) {
    const pitch::CorrectionParams original = project().correction;
    pitch::CorrectionParams params = original;
    for (int i = 1; i <= 30; ++i) {
        params.center = static_cast<float>(i) / 30.0f;
        apply(action::SetGlobalCorrection{params, true});
    }
    // Closing the gesture here is what lets the drag edits below start a step of their own.
    apply(action::EndGesture{});
    EXPECT_EQ(undo_steps(), 1u);
    EXPECT_FALSE(state_->edit_gesture.active);

    // Two drag edits, then one without the flag: two steps.
    params.center = 0.2f;
    apply(action::SetGlobalCorrection{params, true});
    params.center = 0.3f;
    apply(action::SetGlobalCorrection{params, true});
    params.center = 0.4f;
    apply(action::SetGlobalCorrection{params, false});
    EXPECT_FALSE(state_->edit_gesture.active);
    EXPECT_EQ(undo_steps(), 3u);

    apply(action::Undo{});
    EXPECT_FLOAT_EQ(project().correction.center, 0.3f);
    apply(action::Undo{});
    EXPECT_FLOAT_EQ(project().correction.center, 1.0f);
    apply(action::Undo{});
    EXPECT_EQ(project().correction, original);
}

// The centre goes from 5 to its upper limit 1, and the negative flex to 0. NaN needs handling of
// its own, because it compares false with both ends of a range; here it becomes 0. The values are
// adjusted silently, without a notice.
TEST_F(ActionHandler, GlobalCorrectionValuesAreLimitedToTheirRanges) {
    pitch::CorrectionParams params = project().correction;
    params.center = 5.0f;
    params.retune_ms = std::nanf("");
    params.flex_cents = -3.0f;
    apply(action::SetGlobalCorrection{params, false});
    EXPECT_EQ(project().correction.center, 1.0f);
    EXPECT_EQ(project().correction.retune_ms, 0.0f);
    EXPECT_EQ(project().correction.flex_cents, 0.0f);
    EXPECT_FALSE(state_->notice.notice);
}

// A cut at the very start would leave a first part of no length, so the cut moves to 15 percent of
// the note. For a note of 10000 frames it lies 1500 frames after the start. The two parts share
// that frame, leaving no gap and no overlap.
TEST_F(ActionHandler, SplittingAtTheVeryStartSplitsAtFifteenPercent) {
    const engine::NoteView n = notes()[1];
    const std::size_t count = notes().size();
    apply(action::Canvas{kavri_pitch::SplitNote{n.id, n.start_seconds}});
    ASSERT_EQ(notes().size(), count + 1);
    const std::uint64_t split = n.start + static_cast<std::uint64_t>(std::llround((n.end - n.start) * 0.15));
    EXPECT_EQ(notes()[1].start, n.start);
    EXPECT_EQ(notes()[1].end, split);
    EXPECT_EQ(notes()[2].start, split);
}

TEST_F(ActionHandler, SplitSelectedSplitsTheFirstSelectedNoteInTheMiddle) {
    const engine::NoteView n = notes()[2];
    // Index 4 is given before index 2, yet note 2 is the one split: first means first in the
    // model, not first in the call.
    select({4, 2});
    apply(action::SplitSelected{});
    const std::uint64_t split = n.start + static_cast<std::uint64_t>(std::llround((n.end - n.start) * 0.5));
    EXPECT_EQ(notes()[2].end, split);
}

// The two copied settings repeat over the targets, so target i takes setting i modulo 2. The gains
// 1 and 2 differ to make that pattern visible.
TEST_F(ActionHandler, PastingTwoCopiedNotesOntoFiveRepeatsThem) {
    apply(action::SetNoteGain{{notes()[0].id, 1.0f, false}});
    apply(action::SetNoteGain{{notes()[1].id, 2.0f, false}});
    select({0, 1});
    apply(action::CopyNoteSettings{});
    // The clipboard text carries a marker and the number of notes, not the settings themselves.
    EXPECT_EQ(ui_.kit().clipboard_text(), "melvane:notes:2");
    EXPECT_EQ(state_->notice.notice->text, "Copied settings from 2 note(s)");

    select({0, 1, 2, 3, 4});
    apply(action::PasteNoteSettings{});
    const float expected[] = {1.0f, 2.0f, 1.0f, 2.0f, 1.0f};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(edit_of(i), nullptr);
        EXPECT_EQ(edit_of(i)->gain_db, expected[i]);
    }
    EXPECT_EQ(state_->notice.notice->kind, NoticeKind::Success);
    EXPECT_EQ(state_->notice.notice->text, "Pasted settings to 5 note(s)");
}

// One or two nanoseconds are far shorter than an audio frame, so the three points share one. They
// lie 1, 2 and 0 semitones above the note's centre, so the stored 100 cents can only come from the
// first.
TEST_F(ActionHandler, DrawnPointsOnOneFrameKeepOnlyTheFirst) {
    const engine::NoteView n = notes()[0];
    const double t = 0.5 * (n.start_seconds + n.end_seconds);
    apply(action::Canvas{kavri_pitch::DrawCurve{
        n.id, {{t, n.center_pitch + 1.0f}, {t + 1e-9, n.center_pitch + 2.0f}, {t + 2e-9, n.center_pitch}}, true}});
    ASSERT_NE(edit_of(0), nullptr);
    ASSERT_EQ(edit_of(0)->curve.size(), 1u);
    EXPECT_NEAR(edit_of(0)->curve[0].offset_cents, 100.0f, 0.01f);
}

TEST_F(ActionHandler, DeletingNotesOutsideTheModelShowsNothing) {
    // The selection is written directly because select() takes indices of notes in the model, and
    // this id is meant to match none of them.
    state_->ui.note_selection = {0xFFFF'FFFF'FFFFull};
    apply(action::DeleteSelected{});
    EXPECT_FALSE(state_->notice.notice);
    EXPECT_EQ(undo_steps(), 0u);

    const std::size_t count = notes().size();
    select({0, 1});
    apply(action::DeleteSelected{});
    EXPECT_EQ(notes().size(), count - 2);
    EXPECT_TRUE(state_->ui.note_selection.empty());
    EXPECT_EQ(state_->notice.notice->text, "Deleted 2 note(s)");
}

TEST_F(ActionHandler, UndoAndRedoThatChangeTheTracksResynchroniseTheHost) {
    auto host = std::make_unique<testing::RecordingHost>();
    // The host is about to move into the state, so a second owner of the counter is taken first;
    // the test can go on reading it afterwards.
    const std::shared_ptr<int> syncs = host->syncs;
    state_->plugin_host = std::move(host);

    apply(action::SetTrackMix{-6.0f, 0.0f});
    pitch::CorrectionParams params = project().correction;
    params.center = 0.5f;
    apply(action::SetGlobalCorrection{params, false});

    // Read after the two edits, so the differences below count only undo and redo. Two undos and
    // one redo add three renders, the second redo adds the fourth, and the redo with nothing left
    // adds none.
    const std::uint64_t renders = state_->job_hub.render_sequence;
    apply(action::Undo{});  // the correction: same tracks
    // The counter is still zero although the track mix was edited above, so the edit itself did
    // not call for a synchronisation either.
    EXPECT_EQ(*syncs, 0);
    apply(action::Undo{});  // the mix: other tracks
    EXPECT_EQ(*syncs, 1);
    apply(action::Redo{});
    EXPECT_EQ(*syncs, 2);
    EXPECT_EQ(state_->job_hub.render_sequence, renders + 3);
    apply(action::Redo{});
    apply(action::Redo{});  // nothing left: no render
    EXPECT_EQ(state_->job_hub.render_sequence, renders + 4);
}

// These faders show a total, and the note stores only its own share. A gain of leveling plus 3 is
// stored as 3 dB. For formants the project's effective shift is taken off: with an effective 2, a
// fader at 3.5 would store 1.5.
TEST_F(ActionHandler, MultiNoteFadersTakeTheNoteLevelAndTheProjectShiftOff) {
    const engine::NoteView n = notes()[0];
    apply(action::SetNotesGain{{{n.id}, n.leveling_db + 3.0f, false}});
    ASSERT_NE(edit_of(0), nullptr);
    EXPECT_NEAR(edit_of(0)->gain_db, 3.0f, 1e-4f);  // the level's float sum

    apply(action::SetGlobalFormant{2.0f, false});
    const float effective = project().formant.shift_semitones -
                            project().formant.preserve * project().formant.pitch_envelope_shift_semitones;
    apply(action::SetNotesFormant{{{n.id}, effective + 1.5f, false}});
    ASSERT_EQ(clip().note_formants.size(), 1u);
    EXPECT_NEAR(clip().note_formants[0].settings.shift_semitones, 1.5f, 1e-5f);
    // Showing the project's shift alone removes the note's own.
    apply(action::SetNotesFormant{{{n.id}, effective, false}});
    EXPECT_TRUE(clip().note_formants.empty());
}

// A nudge of 0.04 cents is too small to create an edit, while two of 25 add up to 50. Following
// the global setting makes a step only if the note has a value of its own in that field: gain has
// none, pitch does.
TEST_F(ActionHandler, FollowGlobalAndNudge) {
    const NoteId id = notes()[0].id;
    apply(action::NudgeNotes{{id}, 0.04f});
    EXPECT_EQ(edit_of(0), nullptr);
    apply(action::NudgeNotes{{id}, 25.0f});
    apply(action::NudgeNotes{{id}, 25.0f});
    ASSERT_NE(edit_of(0), nullptr);
    EXPECT_EQ(edit_of(0)->manual_cents, 50.0f);
    const std::size_t steps = undo_steps();
    apply(action::FollowGlobal{{id}, NoteField::Gain});  // nothing to give back
    EXPECT_EQ(undo_steps(), steps);
    apply(action::FollowGlobal{{id}, NoteField::Pitch});
    EXPECT_EQ(edit_of(0)->manual_cents, 0.0f);
    EXPECT_EQ(undo_steps(), steps + 1);
}

TEST_F(ActionHandler, AWarpMarkerDragIsOneUndoStepMadeOnRelease) {
    // Stretching a note puts inner markers into the clip's time map.
    const engine::NoteView n = notes()[2];
    apply(action::Canvas{kavri_pitch::Retime{std::nullopt, std::nullopt, n.id, n.start_seconds,
                                             n.end_seconds + 0.05, false, true}});
    ASSERT_FALSE(state_->clip_correction->warp_markers.empty());
    const engine::WarpMarkerView marker = state_->clip_correction->warp_markers.front();
    // The handle's key carries the marker index in its first byte; the braces set the remaining
    // bytes to zero.
    kavri_pitch::HandleKey key{};
    key[0] = static_cast<std::uint8_t>(marker.index);
    const std::size_t steps = undo_steps();
    const std::uint64_t before = revision();
    // Five previews move the marker to 0.01 s past its place without changing the revision. The
    // committed move below goes to that same place, so the one undo step comes from the release
    // alone.
    for (int i = 1; i <= 5; ++i) {
        apply(action::Canvas{kavri_pitch::MoveHandle{key, marker.render_time + 0.002 * i, false}});
    }
    EXPECT_EQ(revision(), before);
    apply(action::Canvas{kavri_pitch::MoveHandle{key, marker.render_time + 0.01, true}});
    EXPECT_EQ(undo_steps(), steps + 1);
    ASSERT_FALSE(state_->clip_correction->warp_markers.empty());
    EXPECT_NEAR(state_->clip_correction->warp_markers.front().render_time, marker.render_time + 0.01, 1e-3);
}

// Notes 0 and 1 form one run, and 3 and 4 another, because note 2 is not selected. Each pair
// becomes one note, so two disappear; gluing across the gap would have removed four.
TEST_F(ActionHandler, GlueMergesEachRunOfSelectedNotes) {
    const std::size_t count = notes().size();
    select({0, 1, 3, 4});
    apply(action::GlueSelected{});
    EXPECT_EQ(notes().size(), count - 2);
}

// The refusal reaches the user as a notice and must leave no empty step in the undo history.
TEST_F(ActionHandler, AnEngineErrorBecomesAnErrorNotice) {
    // A merge of a note with itself is refused by the engine.
    const NoteId id = notes()[0].id;
    apply(action::Canvas{kavri_pitch::MergeWithNext{id, id}});
    ASSERT_TRUE(state_->notice.notice);
    EXPECT_EQ(state_->notice.notice->kind, NoticeKind::Error);
    EXPECT_EQ(undo_steps(), 0u);
}

}  // namespace
}  // namespace app
