// The editing session: batches that apply whole or not at all (a table of
// failures and a random run), commits that change nothing, gestures and undo
// steps, undo and redo, revision numbers and dirtiness.

#include "engine/session/editing_session.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/model/project_creation.hpp"
#include "engine/model/project_validation.hpp"
#include "session/session_fixtures.hpp"

namespace engine {
namespace {

using namespace engine::testing;

// No number follows this one, so a commit or step that needs a new revision must be refused here.
constexpr std::uint64_t kLastRevision = std::numeric_limits<std::uint64_t>::max();

// Turns a result into text so that tables can compare plain strings. A call that succeeds by
// mistake shows up as "success" against the expected message.
std::string message_of(const std::expected<CommitOutcome, SessionError>& result) {
    return result ? std::string("success") : result.error().message();
}

// Takes a valid state from an ordinary session and places it at the last revision through
// SessionCore, since that number can't be reached by committing.
EditingSession session_at_last_revision() {
    SessionCore core;
    core.state = open_session().state;
    core.revision = kLastRevision;
    return open_project_session(std::move(core));
}

// Covers failures at different stages: while an edit is applied, when the finished project is
// validated at commit, and in the revision checks. Several batches put valid edits before the
// failing one, so a session that kept partial work would no longer match its image.
TEST(EditingSession, FailingBatchesLeaveTheSessionAsItWas) {
    const pitch::NoteId note1{1}, note2{2};
    struct Case {
        const char* name;
        std::function<EditingSession()> session;
        EditBatch batch;
        std::string message;
    };
    const std::string unknown_clip = "project object does not exist: clip " + format_id_debug(kUnknownClip);
    const Case cases[] = {
        {"second edit names an unknown clip", worked_session,
         batch_of({edit::RenameTrack{"Renamed", kLead}, edit::RenameClip{"Chorus", kUnknownClip}}), unknown_clip},
        {"third edit moves the first warp marker", worked_session,
         batch_of({edit::SetProjectName{"Renamed"}, edit::RenameClip{"Chorus", kClip},
                   edit::MoveWarpMarker{kClip, 10, 10, 0}}),
         "invalid project: warp marker index or position is outside the editable map"},
        {"retime into the previous note", worked_session,
         batch_of(
             {edit::SetTrackMix{kLead, -6.0f, 0.5f, true, false}, edit::RetimeNote{note2, kClip, 7000, 19200, false}}),
         "invalid project: retimed note overlaps neighboring note"},
        {"split outside the note", worked_session,
         batch_of({edit::RenameClip{"Chorus", kClip}, edit::EditNotes{{note_op::Split{20000, note1}}, kClip}}),
         "invalid project: invalid vocal note input: split point must be inside the note"},
        {"removing an asset a clip uses fails at commit", worked_session, batch_of({edit::RemoveAsset{kTake}}),
         "project object does not exist: " + format_id_hyphenated(kTake)},
        {"a name the commit refuses", worked_session, batch_of({edit::RenameTrack{"", kLead}}),
         "invalid project: name must contain 1 to 255 UTF-8 bytes"},
        {"stale expected revision", worked_session, batch_of({edit::RenameTrack{"Renamed", kLead}}, std::nullopt, 4),
         "project edit expected revision 4, current revision is 5"},
        {"revision range exhausted", session_at_last_revision, gain_batch(-9.0f), "project revision range exhausted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table stores a function, not a session, so each case starts from a freshly built
        // one.
        EditingSession session = c.session();
        const SessionImage before = image_of(session);
        // The weak pointer doesn't keep the token alive. If the failed batch replaced the
        // session's token, the old one could expire, and the last check would show it.
        const std::weak_ptr<const RevisionToken> token = session.revision_token;
        // The table is const and the batch is consumed by the call, so a copy is handed over.
        EditBatch batch = c.batch;
        EXPECT_EQ(message_of(apply_edit_batch(session, std::move(batch))), c.message);
        EXPECT_TRUE(image_of(session) == before);
        EXPECT_FALSE(token.expired());
    }
}

// Edits that always apply and pass validation, and edits that always fail.
class EditSource {
public:
    // A fixed seed makes a failing run repeatable; the tests print it in their trace.
    explicit EditSource(std::uint32_t seed) : random_(seed) {}

    // The values stay within ranges the project accepts, in whatever order the edits are combined.
    // An edit may repeat a value already set, so a batch from here can also leave the project
    // equal.
    EditOp valid() {
        const int n = pick(0, 999);
        switch (pick(0, 5)) {
            case 0:
                return edit::SetProjectName{"Name " + std::to_string(n)};
            case 1:
                return edit::RenameTrack{"Track " + std::to_string(n), pick(0, 1) ? kLead : kBacking};
            case 2:
                // Gain runs from -12 to 6 in whole steps, and the quarter steps give a pan from -1
                // to 1.
                return edit::SetTrackMix{pick(0, 1) ? kLead : kBacking, static_cast<float>(pick(-12, 6)),
                                         0.25f * static_cast<float>(pick(-4, 4)), pick(0, 1) == 1, false};
            case 3:
                return edit::RenameClip{"Clip " + std::to_string(n), kClip};
            case 4:
                return edit::MoveClip{kClip, pick(0, 1) ? kLead : kBacking, static_cast<std::uint64_t>(pick(0, 48000))};
            default: {
                pitch::NoteEdit e;
                // The id is drawn from 1 to 3 to name a note of the fixture clip.
                e.id = {static_cast<std::uint64_t>(pick(1, 3))};
                e.manual_cents = static_cast<float>(pick(-300, 300));
                return edit::SetNoteEdit{e, kClip};
            }
        }
    }

    // Each of these must fail whatever valid edits ran before it. That is why they use ids that
    // valid() never creates, the first warp marker, and a split point outside note 1.
    EditOp failing() {
        switch (pick(0, 3)) {
            case 0:
                return edit::RenameClip{"Lost", kUnknownClip};
            case 1:
                return edit::RemoveTrack{kUnknownTrack};
            case 2:
                return edit::MoveWarpMarker{kClip, 5, 5, 0};
            default:
                return edit::EditNotes{{note_op::Split{20000, pitch::NoteId{1}}}, kClip};
        }
    }

    // Both ends are included, so pick(0, 4) has five outcomes and a test such as pick(0, 4) == 0
    // is true about one time in five.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

private:
    // All draws advance this one generator, so adding, removing or reordering a draw changes
    // everything that follows it in the run.
    std::mt19937 random_;
};

// Each round sends the same random edits twice: first with one failing edit inserted, which must
// change nothing, then without it, which must succeed. The second half shows that the inserted
// edit was the sole reason for the refusal, and moves the session on to a new starting point.
TEST(EditingSession, RandomBatchesWithOneFailingEditChangeNothing) {
    const std::uint32_t seed = 31415;
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    EditSource source(seed);
    EditingSession session = open_session();
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        std::vector<EditOp> edits;
        // The count may be zero. The broken batch then holds the failing edit alone, and the good
        // batch is empty but must still succeed.
        for (int k = source.pick(0, 4); k > 0; --k) edits.push_back(source.valid());

        std::vector<EditOp> broken = edits;
        // The position ranges from 0 to the size inclusive, so the failing edit can come first,
        // last or between valid ones.
        broken.insert(broken.begin() + source.pick(0, static_cast<int>(edits.size())), source.failing());
        const SessionImage before = image_of(session, false);
        const auto refused = apply_edit_batch(session, batch_of(broken));
        ASSERT_FALSE(refused);
        ASSERT_TRUE(image_of(session, false) == before) << refused.error().message();

        // About one round in three carries a key. With just two keys to draw from, neighbouring
        // rounds sometimes share one and continue the same gesture.
        const std::optional<GestureKey> gesture =
            source.pick(0, 2) == 0 ? std::optional(gesture_key(static_cast<std::uint8_t>(source.pick(1, 2))))
                                   : std::nullopt;
        // Passing the session's present revision as the expected one also tests that the check
        // accepts a match after earlier undos and redos.
        const auto applied = apply_edit_batch(session, batch_of(edits, gesture, session.revision));
        ASSERT_TRUE(applied) << applied.error().message();
        // The results are dropped because either stack may be empty, and then the step rightly
        // fails. These steps vary the history that the next round must leave alone.
        if (source.pick(0, 4) == 0) (void)undo_edit(session);
        if (source.pick(0, 6) == 0) (void)redo_edit(session);
    }
    EXPECT_TRUE(validate_project(*session.state->project));
}

// A batch is judged by the project it ends with, not by the number of its edits: renaming to
// "Chorus" and back to "Verse" counts as no change. Such a batch succeeds, yet makes no revision,
// no undo entry and no new token.
TEST(EditingSession, BatchesThatLeaveTheProjectEqualCommitNothing) {
    struct Case {
        const char* name;
        std::vector<EditOp> edits;
    };
    const Case cases[] = {
        {"no edits", {}},
        {"the same name again", {edit::RenameTrack{"Lead", kLead}}},
        {"renamed and renamed back", {edit::RenameClip{"Chorus", kClip}, edit::RenameClip{"Verse", kClip}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingSession session = worked_session();
        const SessionImage before = image_of(session);
        const std::weak_ptr<const RevisionToken> token = session.revision_token;
        // The key differs from the one the session already holds, so the image check also proves
        // that an empty commit doesn't take over the gesture.
        const auto outcome = apply_edit_batch(session, batch_of(c.edits, gesture_key(9)));
        ASSERT_TRUE(outcome) << outcome.error().message();
        EXPECT_EQ(outcome->previous_revision, 5u);
        EXPECT_EQ(outcome->revision, 5u);
        EXPECT_TRUE(outcome->changes == ProjectChangeSet{});
        EXPECT_EQ(outcome->project_id, session.state->project->id);
        EXPECT_TRUE(image_of(session) == before);  // gesture 7 kept, redo entry kept
        EXPECT_FALSE(token.expired());
    }
}

TEST(EditingSession, ACommitReportsItsChangesAndRevisions) {
    EditingSession session = open_session();
    // Holding the shared pointer allows a check by identity: the undo entry must be this very
    // state, not an equal copy.
    const auto previous = session.state;
    const auto outcome = apply_edit_batch(session, batch_of({edit::RenameClip{"Chorus", kClip}}));
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(outcome->previous_revision, 0u);
    EXPECT_EQ(outcome->revision, 1u);
    EXPECT_EQ(outcome->changes.changed_clips, std::set<ClipId>{kClip});
    EXPECT_TRUE(outcome->changes.render_spans.empty());  // a name renders nothing
    EXPECT_EQ(outcome->project_id, previous->project->id);
    ASSERT_EQ(session.history.undo_stack.size(), 1u);
    EXPECT_EQ(session.history.undo_stack.back().state, previous);
    // The stored cost has to match the estimate for the state pushed, because the byte budget is
    // kept from these stored costs.
    EXPECT_EQ(session.history.undo_stack.back().cost, revision_cost(*previous));
    EXPECT_EQ(session.state->project->tracks[0].clips[0].name, "Chorus");
    // The analysis record is shared with the previous state, not copied.
    EXPECT_EQ(session.state->analyses.at(kTake), previous->analyses.at(kTake));
}

// Within a gesture the first batch records the state before it, and later batches with the same
// key add no entry. Each batch still gets its own revision.
TEST(EditingSession, OneGestureIsOneUndoStep) {
    EditingSession session = open_session();
    apply_ok(session, gain_batch(-1.0f));
    const auto before_gesture = session.state;
    for (float gain : {-2.0f, -3.0f, -4.0f}) apply_ok(session, gain_batch(gain, gesture_key(1)));
    // The entries are the opening state and the one at -1 dB; the states at -2 and -3 dB were
    // never recorded.
    EXPECT_EQ(session.history.undo_stack.size(), 2u);
    EXPECT_EQ(session.revision, 4u);

    const auto undone = undo_edit(session);
    ASSERT_TRUE(undone) << undone.error().message();
    EXPECT_EQ(undone->previous_revision, 4u);
    // An undo is a change like any other, so it moves on from revision 4 to 5 and doesn't return
    // to 1.
    EXPECT_EQ(undone->revision, 5u);
    EXPECT_EQ(session.state, before_gesture);
    EXPECT_EQ(session.state->project->tracks[0].gain_db, -1.0f);
}

// Reusing a key isn't enough to continue a gesture; nothing else may have come between. Otherwise
// the later batch would merge into an older step, and one undo would skip over the state in the
// middle.
TEST(EditingSession, EachOfTheseStartsANewUndoStep) {
    struct Case {
        const char* name;
        std::function<void(EditingSession&)> between;
    };
    const Case cases[] = {
        {"a batch without key", [](EditingSession& s) { apply_ok(s, gain_batch(-5.0f)); }},
        {"ending the gesture", [](EditingSession& s) { end_edit_gesture(s); }},
        {"an undo", [](EditingSession& s) { ASSERT_TRUE(undo_edit(s)); }},
        {"an undo and a redo",
         [](EditingSession& s) {
             // The undo and redo together bring back the same state, which shows that the steps
             // themselves close the gesture, not a difference in the project.
             ASSERT_TRUE(undo_edit(s));
             ASSERT_TRUE(redo_edit(s));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingSession session = open_session();
        apply_ok(session, gain_batch(-1.0f));
        apply_ok(session, gain_batch(-2.0f, gesture_key(1)));
        c.between(session);
        // The depth is read after the interruption because it varies: 3 after the batch without a
        // key, 2 after ending the gesture, 1 after the undo, 2 after undo and redo.
        const std::size_t steps_between = session.history.undo_stack.size();
        const auto current = session.state;
        apply_ok(session, gain_batch(-3.0f, gesture_key(1)));
        ASSERT_EQ(session.history.undo_stack.size(), steps_between + 1);
        EXPECT_EQ(session.history.undo_stack.back().state, current);
    }
}

TEST(EditingSession, ACommitAfterUndoEmptiesTheRedoStack) {
    EditingSession session = open_session();
    apply_ok(session, gain_batch(-1.0f));
    apply_ok(session, gain_batch(-2.0f));
    ASSERT_TRUE(undo_edit(session));
    ASSERT_TRUE(snapshot_editing_session(session).can_redo);
    // The undo left the opening state on the undo stack and the -2 dB state for redo. This commit
    // discards the latter and records the -1 dB state, so the total must equal the cost of the two
    // undo entries.
    apply_ok(session, gain_batch(-3.0f));
    EXPECT_TRUE(session.history.redo_stack.empty());
    EXPECT_EQ(session.history.used_bytes, revision_cost(*session.history.undo_stack[0].state) +
                                              revision_cost(*session.history.undo_stack[1].state));
    EXPECT_EQ(message_of(redo_edit(session)), "nothing to redo");
}

// Failing with a message must cost nothing: the image stays equal and no revision number is used
// up.
TEST(EditingSession, StepsWithNothingToStepToFail) {
    struct Case {
        const char* name;
        std::function<std::expected<CommitOutcome, SessionError>(EditingSession&)> step;
        std::string message;
    };
    const Case cases[] = {
        {"undo", undo_edit, "nothing to undo"},
        {"redo", redo_edit, "nothing to redo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingSession session = open_session();
        const SessionImage before = image_of(session);
        EXPECT_EQ(message_of(c.step(session)), c.message);
        EXPECT_TRUE(image_of(session) == before);
        EXPECT_EQ(session.revision, 0u);
    }
}

// On its own, history_undo would empty both stacks when the current state is over the budget. The
// session must refuse the step without losing the history, since the user's entries would
// otherwise vanish on a failed undo.
TEST(EditingSession, AStepFromAStateBeyondTheBudgetFailsAndKeepsTheHistory) {
    EditingSession session = open_session();
    apply_ok(session, gain_batch(-1.0f));
    apply_ok(session, gain_batch(-2.0f));
    ASSERT_TRUE(undo_edit(session));
    // One byte less than the current state's cost makes that state impossible to store. Both
    // stacks hold an entry at this point, so the "nothing to" messages come from the budget.
    session.history.max_bytes = revision_cost(*session.state) - 1;
    const SessionImage before = image_of(session);
    EXPECT_EQ(message_of(undo_edit(session)), "nothing to undo");
    EXPECT_EQ(message_of(redo_edit(session)), "nothing to redo");
    EXPECT_TRUE(image_of(session) == before);
}

TEST(EditingSession, StepsAtTheLastRevisionFail) {
    EditingSession session = session_at_last_revision();
    // The entry is placed by hand because no commit can succeed at this revision. Setting
    // used_bytes to the same 10 keeps the total in step with the stacks.
    session.history.undo_stack.push_back({open_session().state, 10});
    session.history.used_bytes = 10;
    const SessionImage before = image_of(session);
    // There is an entry to return to, so the error must name the revision range, and the entry
    // must still be there afterwards.
    EXPECT_EQ(message_of(undo_edit(session)), "project revision range exhausted");
    EXPECT_TRUE(image_of(session) == before);
}

// Commits, undos and redos draw from one counter, so a number never names two different states of
// the session, even when an undo returns to an older project.
TEST(EditingSession, RevisionNumbersOnlyGrow) {
    EditingSession session = open_session();
    std::vector<std::uint64_t> revisions;
    // Checks that each outcome starts where the one before it ended, with 0 for the first. A
    // failed assertion leaves just this lambda, so the later calls still run.
    auto record = [&](const std::expected<CommitOutcome, SessionError>& outcome) {
        ASSERT_TRUE(outcome) << outcome.error().message();
        EXPECT_EQ(outcome->previous_revision, revisions.empty() ? 0u : revisions.back());
        revisions.push_back(outcome->revision);
    };
    record(apply_edit_batch(session, gain_batch(-1.0f)));
    record(apply_edit_batch(session, gain_batch(-2.0f)));
    record(undo_edit(session));
    record(undo_edit(session));
    record(redo_edit(session));
    record(apply_edit_batch(session, gain_batch(-3.0f)));
    EXPECT_EQ(revisions, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
}

// The change set is worked out for the step actually taken, so undo and redo both name the backing
// track although they move in opposite directions.
TEST(EditingSession, UndoAndRedoReportTheChangeBetweenTheStates) {
    EditingSession session = open_session();
    apply_ok(session, batch_of({edit::RenameTrack{"Second", kBacking}}));
    const auto undone = undo_edit(session);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->changes.changed_tracks, std::set<TrackId>{kBacking});
    EXPECT_EQ(session.state->project->tracks[1].name, "Backing");
    EXPECT_FALSE(session.gesture);
    const auto redone = redo_edit(session);
    ASSERT_TRUE(redone);
    EXPECT_EQ(redone->changes.changed_tracks, std::set<TrackId>{kBacking});
    EXPECT_EQ(session.state->project->tracks[1].name, "Second");
}

TEST(EditingSession, DirtyUntilResetAndAgainAfterAnEdit) {
    auto created = create_project_session("Untitled", 48000);
    ASSERT_TRUE(created) << created.error().message();
    EditingSession& session = *created;
    EXPECT_EQ(session.revision, 0u);
    EXPECT_FALSE(session.saved_file);
    EXPECT_TRUE(snapshot_editing_session(session).dirty);

    apply_ok(session, batch_of({edit::AddTrack{create_track("Lead")}}));
    ASSERT_TRUE(snapshot_editing_session(session).can_undo);
    // Set by hand so that the reset has an open gesture to close as well as a history to clear.
    session.gesture = gesture_key(3);
    // The reset makes the current state the clean baseline and drops both stacks, but keeps the
    // revision: it stays at 1 after the one edit.
    reset_editing_session(session);
    SessionSnapshot snapshot = snapshot_editing_session(session);
    EXPECT_FALSE(snapshot.dirty);
    EXPECT_FALSE(snapshot.can_undo);
    EXPECT_FALSE(snapshot.can_redo);
    EXPECT_FALSE(session.gesture);
    EXPECT_EQ(session.history.used_bytes, 0u);
    EXPECT_EQ(session.revision, 1u);

    apply_ok(session, batch_of({edit::SetProjectName{"Song"}}));
    EXPECT_TRUE(snapshot_editing_session(session).dirty);
    // Back at the baseline's very state: clean again.
    ASSERT_TRUE(undo_edit(session));
    // The revision has moved from 1 through 2 to 3 by now, so dirtiness must depend on the state
    // held, not on the revision number.
    EXPECT_FALSE(snapshot_editing_session(session).dirty);
}

}  // namespace
}  // namespace engine
