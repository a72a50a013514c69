/*
 * Holds the editable state of a project and moves it from one immutable revision to the next. An
 * edit batch works on a copy, which is validated, compared with the current state and only then
 * installed, with the old state going into the history. Undo and redo install a stored state in
 * the same way and also count the revision up. States are shared by pointer, so a snapshot stays
 * valid while the session moves on. Each new revision gets a fresh token once
 * publish_session_revision has seen the outcome.
 */
#include "engine/session/editing_session.hpp"

#include <cassert>
#include <limits>
#include <utility>

#include "engine/edits/apply_edit.hpp"
#include "engine/model/project_creation.hpp"
#include "engine/model/project_lookup.hpp"
#include "engine/model/project_validation.hpp"

namespace engine {

namespace {

constexpr std::uint64_t kLastRevision = std::numeric_limits<std::uint64_t>::max();

CommitOutcome unchanged(const EditingSession& session) {
    // Equal previous and current revisions mark an outcome that changed nothing, which
    // publish_session_revision relies on.
    return {{}, session.state->project->id, session.revision, session.revision};
}

enum class Direction { Undo, Redo };

std::expected<CommitOutcome, SessionError> step_history(EditingSession& session, Direction direction) {
    // Undo also consumes a revision number, so it is refused when adding one would wrap to zero.
    if (session.revision == kLastRevision) return std::unexpected(SessionError{SessionError::RevisionExhausted{}});
    // The step works on a copy, so an error further down leaves the session's stacks as they were.
    EditHistory history = session.history;
    const std::uint64_t cost = revision_cost(*session.state);
    std::shared_ptr<const RevisionState> target = direction == Direction::Undo
                                                      ? history_undo(history, session.state, cost)
                                                      : history_redo(history, session.state, cost);
    if (!target) {
        if (direction == Direction::Undo) return std::unexpected(SessionError{SessionError::NothingToUndo{}});
        return std::unexpected(SessionError{SessionError::NothingToRedo{}});
    }
    // The diff can fail, so it runs before the first write to the session.
    auto changes = diff_project_states(*session.state, *target);
    if (!changes) return std::unexpected(std::move(changes.error()));

    CommitOutcome outcome{std::move(*changes), target->project->id, session.revision, session.revision + 1};
    session.state = std::move(target);
    session.history = std::move(history);
    // An edit with the same gesture key after an undo would otherwise skip record_history and
    // leave redo states that no longer follow from it.
    session.gesture.reset();
    session.revision = outcome.revision;
    return publish_session_revision(session, std::move(outcome));
}

}  // namespace

SessionSnapshot::SessionSnapshot() = default;
SessionSnapshot::SessionSnapshot(const SessionSnapshot&) = default;
SessionSnapshot::SessionSnapshot(SessionSnapshot&&) noexcept = default;
SessionSnapshot& SessionSnapshot::operator=(const SessionSnapshot&) = default;
SessionSnapshot& SessionSnapshot::operator=(SessionSnapshot&&) noexcept = default;
SessionSnapshot::~SessionSnapshot() = default;

// The core must hold a state with a project, since later calls dereference both without a check.
// The session gets a new id and token even when it is opened from saved history.
EditingSession open_project_session(SessionCore core) {
    assert(core.state && core.state->project);
    EditingSession session;
    session.session_id = new_uuid_v4();
    session.state = std::move(core.state);
    session.revision = core.revision;
    session.baseline = std::move(core.baseline);
    session.gesture = core.gesture;
    session.saved_file = std::move(core.saved_file);
    session.history = std::move(core.history);
    session.revision_token = std::make_shared<const RevisionToken>();
    return session;
}

std::expected<EditingSession, SessionError> new_project_session(Project project, std::vector<AnalysisResult> analyses) {
    if (auto valid = validate_project(project); !valid) return std::unexpected(std::move(valid.error()));
    RevisionState state;
    for (AnalysisResult& analysis : analyses) {
        // An analysis must name an asset of this project; an unknown one rejects the whole
        // session.
        const AudioAsset* asset = find_entry_by_id(project, analysis.asset);
        if (asset == nullptr) {
            return std::unexpected(SessionError{SessionError::Missing{format_id_hyphenated(analysis.asset)}});
        }
        if (auto valid = validate_analysis_result(analysis, *asset); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
        // The id is read before the move. An assignment evaluates its right side first, so using
        // analysis.asset as the key below would read it from a moved-from object. If two results
        // name the same asset, the later one stays.
        const AssetId id = analysis.asset;
        state.analyses[id] = std::make_shared<const AnalysisResult>(std::move(analysis));
    }
    state.project = std::make_shared<const Project>(std::move(project));
    SessionCore core;
    core.state = std::make_shared<const RevisionState>(std::move(state));
    return open_project_session(std::move(core));
}

std::expected<EditingSession, SessionError> create_project_session(std::string name, std::uint32_t sample_rate) {
    auto project = create_project(std::move(name), sample_rate);
    if (!project) return std::unexpected(std::move(project.error()));
    return new_project_session(std::move(*project));
}

// The batch is applied as a whole or not at all: the edits touch only the working copy, and the
// first failure drops it.
std::expected<CommitOutcome, SessionError> apply_edit_batch(EditingSession& session, EditBatch batch) {
    // A caller that built its edits on revision 7 while the session is at 8 gets both numbers
    // back. Without an expected revision the batch applies to whatever is current.
    if (batch.expected_revision && *batch.expected_revision != session.revision) {
        return std::unexpected(SessionError{SessionError::Revision{*batch.expected_revision, session.revision}});
    }
    WorkingCopy copy(*session.state);
    for (EditOp& edit : batch.edits) {
        if (auto applied = apply_edit(copy, std::move(edit)); !applied)
            return std::unexpected(std::move(applied.error()));
    }
    auto outcome = commit_project_revision(session, std::move(copy), batch.gesture);
    if (!outcome) return outcome;
    return publish_session_revision(session, std::move(*outcome));
}

// Installs the copy as the next revision but leaves revision_token alone. The caller passes the
// outcome on to publish_session_revision, as apply_edit_batch does.
std::expected<CommitOutcome, SessionError> commit_project_revision(EditingSession& session, WorkingCopy copy,
                                                                   std::optional<GestureKey> gesture) {
    // Comes first so that an edit without effect uses up no revision, history entry or gesture.
    if (states_equal(*session.state, copy.state())) return unchanged(session);
    if (auto valid = validate_project(copy.project()); !valid) return std::unexpected(std::move(valid.error()));
    if (session.revision == kLastRevision) return std::unexpected(SessionError{SessionError::RevisionExhausted{}});
    auto changes = diff_project_states(*session.state, copy.state());
    if (!changes) return std::unexpected(std::move(changes.error()));

    // Nothing above changed the session; nothing below fails.
    auto next = std::make_shared<const RevisionState>(copy.state());
    // Commits with one gesture key share an undo entry. Three of them starting at revision 5 lead
    // to revision 8 but record only the state of 5, so one undo brings that content back as
    // revision 9.
    const bool same_gesture = gesture && session.gesture && *gesture == *session.gesture;
    // Must run before session.state is replaced, because the old state is what goes into the
    // history.
    if (!same_gesture) record_history(session.history, session.state, revision_cost(*session.state));
    CommitOutcome outcome{std::move(*changes), next->project->id, session.revision, session.revision + 1};
    session.gesture = gesture;
    session.state = std::move(next);
    session.revision = outcome.revision;
    return outcome;
}

CommitOutcome publish_session_revision(EditingSession& session, CommitOutcome outcome) {
    // The token changes by identity, so holders of the old one can tell that the session has moved
    // on.
    if (outcome.revision != outcome.previous_revision) session.revision_token = std::make_shared<const RevisionToken>();
    return outcome;
}

bool states_equal(const RevisionState& a, const RevisionState& b) {
    if (&a == &b) return true;
    // Equal pointers settle it cheaply; different ones are compared by content. A project on one
    // side only is a difference.
    if (a.project != b.project && (!a.project || !b.project || !(*a.project == *b.project))) return false;
    if (a.analyses.size() != b.analyses.size()) return false;
    // The size check above keeps j in range, and the walk in step relies on both containers giving
    // their keys in the same order.
    for (auto i = a.analyses.begin(), j = b.analyses.begin(); i != a.analyses.end(); ++i, ++j) {
        // Analyses are compared by pointer, so a recomputed result counts as a change even if its
        // content is the same.
        if (i->first != j->first || i->second != j->second) return false;
    }
    return true;
}

std::expected<CommitOutcome, SessionError> undo_edit(EditingSession& session) {
    return step_history(session, Direction::Undo);
}

std::expected<CommitOutcome, SessionError> redo_edit(EditingSession& session) {
    return step_history(session, Direction::Redo);
}

// The next commit then gets an undo entry of its own, even with the same key.
void end_edit_gesture(EditingSession& session) { session.gesture.reset(); }

// Makes the current state the clean starting point without changing the revision. The gesture goes
// too, or a following edit with its key would find an empty history and record nothing.
void reset_editing_session(EditingSession& session) {
    session.history = EditHistory{};
    session.gesture.reset();
    session.baseline = session.state;
}

SessionSnapshot snapshot_editing_session(const EditingSession& session) {
    SessionSnapshot snapshot;
    snapshot.project = session.state->project;
    snapshot.analyses = session.state->analyses;
    snapshot.revision = session.revision;
    snapshot.saved_file = session.saved_file;
    // A session without a baseline counts as dirty. Undoing back to the baseline's content makes
    // it clean again, although the revision has grown.
    snapshot.dirty = !session.baseline || !states_equal(*session.state, *session.baseline);
    snapshot.can_undo = !session.history.undo_stack.empty();
    snapshot.can_redo = !session.history.redo_stack.empty();
    snapshot.session_id = session.session_id;
    snapshot.token = session.revision_token;
    return snapshot;
}

SessionSnapshot snapshot_project_session(const EditingSession& session) { return snapshot_editing_session(session); }

std::shared_ptr<const AnalysisResult> snapshot_analysis_for_asset(const SessionSnapshot& snapshot, AssetId asset) {
    const auto it = snapshot.analyses.find(asset);
    return it == snapshot.analyses.end() ? nullptr : it->second;
}

}  // namespace engine
