#pragma once
// The editing session: the one mutable owner of an open project. It holds the
// current revision as an immutable shared state, numbers revisions with a
// counter that only grows (undo and redo included), keeps a bounded undo and
// redo history, knows the state last saved or loaded, and publishes a fresh
// revision token at every change. Every operation applies whole or not at
// all: a failure leaves each field as it was, and nothing is installed
// before the last step.
//
// A session is used by one thread at a time and takes no locks; it moves
// (a job may build one and hand it to the UI thread) but does not copy.
// Snapshots and history states are immutable shared values that any thread
// may read. Every function below is [session's thread] unless marked.
//
// Errors are SessionError values, the engine's Project fault.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/edits/edit_op.hpp"
#include "engine/edits/working_copy.hpp"
#include "engine/model/project.hpp"
#include "engine/model/session_error.hpp"
#include "engine/session/edit_history.hpp"
#include "engine/session/project_change_set.hpp"
#include "engine/session/saved_file.hpp"
#include "engine/session/session_snapshot.hpp"
#include "json/uuid.hpp"

namespace engine {

// Names one continuous user gesture (a knob or slider drag): the commits
// that carry the same key one after another form one undo step.
using GestureKey = json::Uuid;

// What a session is opened from; open_project_session adds its identity.
struct SessionCore {
    std::shared_ptr<const RevisionState> state;  // never null
    std::uint64_t revision = 0;
    std::shared_ptr<const RevisionState> baseline;  // last saved or loaded; null: never
    std::optional<GestureKey> gesture;              // of the last commit
    std::optional<SavedFile> saved_file;            // opened from or last saved to
    EditHistory history;
};

// The fields are public for the operations of this header and of the project
// file layer, which sets `saved_file`, `baseline` and `gesture` when it
// opens and saves. A moved-from session may only be assigned to or destroyed.
struct EditingSession {
    json::Uuid session_id;                       // version-4, fixed for the session's life
    std::shared_ptr<const RevisionState> state;  // the current revision; never null
    std::uint64_t revision = 0;
    std::shared_ptr<const RevisionState> baseline;  // clean while the state equals it; null: dirty
    std::optional<GestureKey> gesture;
    std::optional<SavedFile> saved_file;
    EditHistory history;
    std::shared_ptr<const RevisionToken> revision_token;  // replaced at every published change

    EditingSession(EditingSession&&) = default;
    EditingSession& operator=(EditingSession&&) = default;
    EditingSession(const EditingSession&) = delete;
    EditingSession& operator=(const EditingSession&) = delete;

private:
    EditingSession() = default;
    friend EditingSession open_project_session(SessionCore core);
};

// One request to change the project.
struct EditBatch {
    std::optional<std::uint64_t> expected_revision;  // the revision the batch was built against
    std::vector<EditOp> edits;                       // applied in order
    std::optional<GestureKey> gesture;
};

// The result of a commit, undo or redo. A call that changed nothing has an
// empty change set and equal revisions.
struct CommitOutcome {
    ProjectChangeSet changes;  // from the previous to the new state
    json::Uuid project_id;     // of the new state's project
    std::uint64_t previous_revision = 0;
    std::uint64_t revision = 0;
};

// ---- opening -----------------------------------------------------------------

// Completes a session from its core with a fresh random session id and a
// fresh revision token. `core.state` must not be null.
EditingSession open_project_session(SessionCore core);

// A session for a project built by program: the project is validated, every
// analysis must name an asset of the project (else Missing with the asset's
// hyphenated id) and pass validate_analysis_result; a later analysis of the
// same asset replaces an earlier one. Revision 0, no baseline (dirty), empty
// history, no saved file. Errors: those of the checks, unchanged.
[[nodiscard]] std::expected<EditingSession, SessionError> new_project_session(
    Project project, std::vector<AnalysisResult> analyses = {});

// create_project, then new_project_session without analyses. Errors: those
// of create_project, unchanged.
[[nodiscard]] std::expected<EditingSession, SessionError> create_project_session(std::string name,
                                                                                 std::uint32_t sample_rate);

// ---- changing ----------------------------------------------------------------

// Applies the edits in order on a working copy, then commits with the
// batch's gesture and publishes. Errors: Revision (expected = the batch's,
// actual = the session's) for a stale `expected_revision`; the first failing
// edit's error; those of commit_project_revision.
[[nodiscard]] std::expected<CommitOutcome, SessionError> apply_edit_batch(EditingSession& session, EditBatch batch);

// Installs `copy` as the next revision, without publishing it. A copy equal to
// the current state (states_equal) changes nothing, not even the gesture.
// Otherwise the current state goes onto the undo stack unless `gesture` and
// the session's gesture are both present and equal, the gesture is replaced
// by `gesture`, and the revision grows by 1. Errors, with the session
// untouched: those of validate_project; RevisionExhausted at revision
// 2^64 - 1; those of diff_project_states.
[[nodiscard]] std::expected<CommitOutcome, SessionError> commit_project_revision(EditingSession& session,
                                                                                 WorkingCopy copy,
                                                                                 std::optional<GestureKey> gesture);

// Replaces the revision token when the outcome changed the revision; returns
// the outcome.
CommitOutcome publish_session_revision(EditingSession& session, CommitOutcome outcome);

// Same shared state; else equal projects (the same shared project, or equal
// field by field, a NaN unequal) and the same analysis keys, each holding the
// very same shared record. [any-thread on states nobody changes]
bool states_equal(const RevisionState& a, const RevisionState& b);

// Steps back (forward) through the history as a new revision, clears the
// gesture and publishes. The step runs on a copy of the history, installed
// with the new state. Errors, with the session untouched: RevisionExhausted
// at revision 2^64 - 1; NothingToUndo (NothingToRedo) for an empty stack or
// a current state costlier than the history's byte budget; those of
// diff_project_states.
[[nodiscard]] std::expected<CommitOutcome, SessionError> undo_edit(EditingSession& session);
[[nodiscard]] std::expected<CommitOutcome, SessionError> redo_edit(EditingSession& session);

// Clears the gesture: the next commit starts a new undo step.
void end_edit_gesture(EditingSession& session);

// An empty history with the default limits, no gesture, and the current
// state as the baseline (clean).
void reset_editing_session(EditingSession& session);

// ---- reading -----------------------------------------------------------------

// The current project and analyses (shared), revision, saved file, dirty
// (no baseline, or a state unequal to it), can_undo, can_redo, the session
// id and a weak handle to the current revision token. Changes nothing.
SessionSnapshot snapshot_editing_session(const EditingSession& session);

// The same snapshot under the name jobs, renders and saves use.
SessionSnapshot snapshot_project_session(const EditingSession& session);

}  // namespace engine
