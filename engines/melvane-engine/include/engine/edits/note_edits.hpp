#pragma once
// The two edits with real algorithms: retiming one note on the render
// timeline by rewriting the clip's time map, and note-sequence operations that
// carry the clip's note edits, note formants and manual matches along.
// [any-thread on a clip nobody else uses]

#include <expected>
#include <vector>

#include "engine/edits/edit_op.hpp"
#include "engine/model/session_error.hpp"

namespace engine {

// Gives note `note`'s source span the render span [start, end), snapping to
// the neighbouring notes and keeping every segment within four times. The
// notes are the clip's own, else those of `analysis` (may be null). On
// failure the clip is unchanged.
[[nodiscard]] std::expected<void, SessionError> retime_note(Clip& clip, const AnalysisResult* analysis,
                                                            pitch::NoteId note, std::uint64_t start, std::uint64_t end,
                                                            bool ripple);

// Runs `op` on the clip's notes (materialised from `analysis` first) with the
// analysis's pitch track. On failure the notes, edits and formants are as
// they were; the bookkeeping itself cannot fail.
[[nodiscard]] std::expected<void, SessionError> apply_note_op(Clip& clip, const AnalysisResult& analysis,
                                                              const NoteOp& op);

// Appends `marker` unless it equals the last marker.
void push_warp_marker(std::vector<resample::WarpMarker>& markers, resample::WarpMarker marker);

// Appends the segment from `a` to `b`, split into a unit-rate part and a cut
// or a hold when it would stretch more than four times.
void push_warp_segment(std::vector<resample::WarpMarker>& markers, resample::WarpMarker a, resample::WarpMarker b);

}  // namespace engine
