#pragma once
// What background jobs and the plug-in host hand back to an editing session:
// analyses, note re-analyses, reference matches and a track's plug-in slot.
// Each ends in a commit without gesture and a publish; each applies whole or
// not at all. Results computed on a snapshot carry its session id and
// revision and are refused once either differs. [session's thread]

#include <cstdint>
#include <expected>
#include <optional>

#include "engine/model/project.hpp"
#include "engine/model/session_error.hpp"
#include "engine/session/editing_session.hpp"
#include "engine/session/guide_alignment.hpp"
#include "json/uuid.hpp"
#include "pitch/notes/note_sequence.hpp"

namespace engine {

// Stores the analysis of one of the project's assets. An analysis equal to
// the one held (asset, fingerprint, pitch track, notes) keeps the held
// record, so storing it again gives no new revision; a different one
// replaces it. Errors: Revision for a stale `expected_revision`; Missing with
// the asset's hyphenated id for an asset the project lacks; those of
// validate_analysis_result; those of the commit.
[[nodiscard]] std::expected<CommitOutcome, SessionError> store_analysis_result(
    EditingSession& session, AnalysisResult analysis, std::optional<std::uint64_t> expected_revision = {});

// A note re-analysis of one clip, computed on a snapshot.
struct NoteReanalysis {
    json::Uuid session_id;
    std::uint64_t revision = 0;
    ClipId clip_id;
    pitch::NoteSequence notes;
};

// Replaces the clip's notes, keeping its edits (keep_edits_over_reanalysis).
// Errors: Invalid "note analysis belongs to another editing session";
// Revision (expected = the result's, actual = the session's); Missing "clip
// ClipId(…)"; Missing "analysis for <asset>" when the clip's asset has no
// analysis; the re-analysis's refusal; those of the commit.
[[nodiscard]] std::expected<CommitOutcome, SessionError> attach_note_analysis(EditingSession& session,
                                                                              NoteReanalysis result);

// Commits a reference match: a clip without notes first takes a copy of its
// asset's analysis notes; edits of notes the reference now drives lose their
// target and centre (drop_reference_driven_edits); a carried time map
// replaces the clip's; the reference and the alignment replace the clip's.
// Errors: Invalid "reference match belongs to another editing session";
// Revision; Missing "clip ClipId(…)"; Missing "analysis for <asset>" for a
// clip without notes whose asset has no analysis; those of the commit.
[[nodiscard]] std::expected<CommitOutcome, SessionError> attach_reference_match(EditingSession& session,
                                                                                GuideAlignment match);

// The plug-in host's view of the track inserts.
class TrackPluginSlots {
public:
    virtual ~TrackPluginSlots() = default;
    // The current slot of the track's insert, read under the insert
    // registry's lock; none when the track has no insert or the lock cannot
    // be taken. [session's thread]
    virtual std::optional<VocalPluginSlot> read_track_plugin_slot(TrackId track) const = 0;
};

// Best effort: reads the track's slot and, when there is one, applies one
// SetTrackVocalPlugin edit against the current revision without gesture.
// No slot changes nothing; the outcome, failure included, is dropped.
void store_track_plugin_slot(const TrackPluginSlots& host, EditingSession& session, TrackId track);

}  // namespace engine
