/*
 * Brings results computed outside the session into it: asset analyses, note reanalyses, reference
 * matches and a track's plugin slot. The first three are checked against the current session,
 * applied to a WorkingCopy and passed to commit_and_publish, so an error found on the way leaves
 * the session's state as it was. The plugin slot goes in as an ordinary edit batch instead.
 */
#include "engine/session/session_results.hpp"

#include <utility>

#include "engine/clip/clip_context.hpp"
#include "engine/edits/apply_edit.hpp"
#include "engine/model/project_lookup.hpp"
#include "engine/model/project_validation.hpp"

namespace engine {

namespace {

using Outcome = std::expected<CommitOutcome, SessionError>;

std::unexpected<SessionError> missing_analysis(AssetId asset) {
    return std::unexpected(SessionError{SessionError::Missing{"analysis for " + format_id_hyphenated(asset)}});
}

// The session and revision a job's result was computed on.
std::expected<void, SessionError> check_origin(const EditingSession& session, const json::Uuid& session_id,
                                               std::uint64_t revision, const char* foreign_text) {
    // The session id is compared first because a revision number only has meaning within its
    // session: revision 7 of one could equal revision 7 of another.
    if (session_id != session.session_id) return std::unexpected(SessionError{SessionError::Invalid{foreign_text}});
    // The match is exact. A result computed on revision 4 is refused once the session is at 5,
    // with Revision{4, 5}.
    if (revision != session.revision) {
        return std::unexpected(SessionError{SessionError::Revision{revision, session.revision}});
    }
    return {};
}

// Publishing needs the outcome of a successful commit, so a failed commit returns its error before
// that step.
Outcome commit_and_publish(EditingSession& session, WorkingCopy copy) {
    auto outcome = commit_project_revision(session, std::move(copy), std::nullopt);
    if (!outcome) return outcome;
    return publish_session_revision(session, std::move(*outcome));
}

}  // namespace

Outcome store_analysis_result(EditingSession& session, AnalysisResult analysis,
                              std::optional<std::uint64_t> expected_revision) {
    // Without an expected revision the result is accepted at whatever revision the session has
    // reached; the asset lookup and validation below still apply.
    if (expected_revision && *expected_revision != session.revision) {
        return std::unexpected(SessionError{SessionError::Revision{*expected_revision, session.revision}});
    }
    const AudioAsset* asset = find_entry_by_id(*session.state->project, analysis.asset);
    if (asset == nullptr) {
        return std::unexpected(SessionError{SessionError::Missing{format_id_hyphenated(analysis.asset)}});
    }
    if (auto valid = validate_analysis_result(analysis, *asset); !valid)
        return std::unexpected(std::move(valid.error()));

    WorkingCopy copy(*session.state);
    const AnalysisResult* held = copy.analysis(analysis.asset);
    // An equal result is not stored again, so the map keeps its present pointer. The commit below
    // runs either way.
    if (held == nullptr || !(*held == analysis)) {
        // Copied first because an assignment evaluates its right side before its left:
        // `analysis.asset` inside the brackets would be read after the move.
        const AssetId id = analysis.asset;
        copy.analyses_mut()[id] = std::make_shared<const AnalysisResult>(std::move(analysis));
    }
    return commit_and_publish(session, std::move(copy));
}

// The asset's stored analysis supplies the notes that the clip's edits are carried over from, so a
// clip whose asset has no analysis is refused with Missing before anything is changed.
Outcome attach_note_analysis(EditingSession& session, NoteReanalysis result) {
    if (auto origin = check_origin(session, result.session_id, result.revision,
                                   "note analysis belongs to another editing session");
        !origin) {
        return std::unexpected(std::move(origin.error()));
    }
    WorkingCopy copy(*session.state);
    const auto at = find_clip_position(copy.project(), result.clip_id);
    if (!at) return std::unexpected(at.error());
    const AssetId asset = copy.project().tracks[at->track].clips[at->clip].asset;
    const AnalysisResult* analysis = copy.analysis(asset);
    if (analysis == nullptr) return missing_analysis(asset);
    Clip& clip = copy.project_mut().tracks[at->track].clips[at->clip];
    if (auto kept = keep_edits_over_reanalysis(clip, analysis->notes, result.notes); !kept) {
        return std::unexpected(std::move(kept.error()));
    }
    return commit_and_publish(session, std::move(copy));
}

Outcome attach_reference_match(EditingSession& session, GuideAlignment match) {
    if (auto origin = check_origin(session, match.session_id, match.revision,
                                   "reference match belongs to another editing session");
        !origin) {
        return std::unexpected(std::move(origin.error()));
    }
    WorkingCopy copy(*session.state);
    const auto at = find_clip_position(copy.project(), match.clip_id);
    if (!at) return std::unexpected(at.error());
    const Clip& found = copy.project().tracks[at->track].clips[at->clip];
    const AnalysisResult* analysis = copy.analysis(found.asset);
    // A clip with its own notes needs no analysis. This check also guarantees that `analysis` is
    // not null where its notes are copied below.
    if (!found.notes && analysis == nullptr) return missing_analysis(found.asset);

    Clip& clip = copy.project_mut().tracks[at->track].clips[at->clip];
    // Gives the clip its own copy of the asset's notes; notes it already has are kept.
    if (!clip.notes) clip.notes = analysis->notes;
    // Has to come before `match.alignment` is moved into the clip at the end.
    drop_reference_driven_edits(clip.note_edits, match.alignment);
    // A match without a time map leaves the clip's present one in place.
    if (match.time_map) clip.time_map = std::move(*match.time_map);
    clip.reference = std::move(match.reference);
    clip.reference_alignment = std::move(match.alignment);
    return commit_and_publish(session, std::move(copy));
}

void store_track_plugin_slot(const TrackPluginSlots& host, EditingSession& session, TrackId track) {
    std::optional<VocalPluginSlot> slot = host.read_track_plugin_slot(track);
    // No slot from the host means there is nothing to store, and the session is not edited.
    if (!slot) return;
    EditBatch batch;
    // The batch is pinned to the revision the session has right now.
    batch.expected_revision = session.revision;
    batch.edits.emplace_back(edit::SetTrackVocalPlugin{std::move(slot), track});
    // Storing the slot is best effort.
    (void)apply_edit_batch(session, std::move(batch));
}

}  // namespace engine
