#pragma once
// What rendering, correction preparation and validation derive from one
// clip: its effective note edits (the clip's edits, with notes matched to the
// reference given a target frequency from the saved alignment), a copy of its
// selections, the track's correction patch and the project's correction
// parameters. All functions are pure. [any-thread on a project nobody changes]

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "engine/model/project.hpp"
#include "engine/model/session_error.hpp"
#include "pitch/correction/correction.hpp"

namespace engine {

// The correction stage's four layers: note edits, selections, track patch, project parameters.
using ClipContext = pitch::CorrectionLayers;

// The track by id, then the clip by id among that track's clips. Errors:
// Missing "track TrackId(…)" or "clip ClipId(…)" (a clip of another track
// counts as missing).
[[nodiscard]] std::expected<ClipContext, SessionError> resolve_clip_context(const Project& project, TrackId track,
                                                                            ClipId clip);

// The context of a clip already found on its track.
ClipContext build_clip_context(const Project& project, const Track& track, const Clip& clip);

// The edits in their order; with an alignment of nonzero pitch strength and
// notes, each note whose match mirrors it (id, span, center, confidence) and
// yields a reference frequency gets that frequency as a Tune target and
// "center" 1.0 where these are unset, or a new edit appended in note order.
std::vector<pitch::NoteEdit> effective_note_edits(const std::optional<pitch::SavedAlignment>& alignment,
                                                  const std::optional<pitch::NoteSequence>& notes,
                                                  std::span<const pitch::NoteEdit> edits);

// The Hz the matched note is pulled to: only for "matched" and "manual"
// matches with a reference; "preserve-recording" needs the match's octave
// shift. Computed in double, rounded once to float; a result that is not
// finite or not above 2^-150 gives none.
std::optional<float> reference_target_frequency(const pitch::SavedAlignment& alignment,
                                                const pitch::ReferenceMatch& match);

// Index of the first match whose recording span starts at or after the
// note's start (matches are ordered by that start); matches.size() when none.
std::size_t find_reference_match(std::span<const pitch::ReferenceMatch> matches, const pitch::Note& note);

// Clears the target and "center" of every edit of a reference-driven note
// (bypass targets excepted) and removes the edits left with nothing in them;
// the remaining edits keep their order. Nothing changes at pitch strength 0.
void drop_reference_driven_edits(std::vector<pitch::NoteEdit>& edits, const pitch::SavedAlignment& alignment);

// Whether the clip's reference is a MIDI file at `path`, compared component by component.
bool reference_uses_path(const Clip& clip, const std::filesystem::path& path);

}  // namespace engine
