#pragma once
// Note retiming: a requested new start and end of a note (with its linked
// neighbours) becomes note timing edits within the length limits of a time
// map stretch (at most four times either way, never below 16 frames), and a
// warp marker drag becomes a marker move. Frames are timeline frames at the
// note model's rate; they saturate instead of wrapping. [UI thread]

#include <cstdint>
#include <optional>
#include <vector>

#include "app/state/edits/edit_outcome.hpp"
#include "engine/correction/clip_correction.hpp"
#include "engine/edits/edit_op.hpp"
#include "engine/model/project.hpp"
#include "engine/session/editing_session.hpp"
#include "kavri_pitch/canvas_input.hpp"

namespace app {

// A boundary move as the canvas asks for it; times in seconds on the
// project timeline.
struct RetimeRequest {
    kavri_pitch::NoteId note = 0;
    double new_start = 0.0;
    double new_end = 0.0;
    std::optional<kavri_pitch::NoteId> previous;  // shares the start boundary
    std::optional<kavri_pitch::NoteId> next;      // shares the end boundary
    bool ripple = false;
};

struct TimelineRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const TimelineRange&, const TimelineRange&) = default;
};

// `value` rounded to the nearest frame, saturating: NaN and negatives give 0,
// values past the range the largest frame.
std::uint64_t round_frames(double value);

// The note's source range mapped through the clip's time map (first
// segment's start to last segment's end); without a mapped segment, its
// times less `clip_offset` (seconds, at least 0) at `rate`.
TimelineRange note_timeline_range(const engine::Clip& clip, const engine::NoteView& note, double clip_offset,
                                  std::uint32_t rate);

// The clip's position in seconds: position / project rate (at least 8000).
double clip_offset_seconds(const engine::Clip& clip, std::uint32_t project_rate);

// The timing edits of a move in batch order: empty when the note is not in
// `model`, the move is refused (crossing bounds, a length out of limits) or
// nothing changes.
std::vector<engine::EditOp> retime_edits(const engine::Clip& clip, engine::ClipId clip_id, double clip_offset,
                                         const engine::ClipCorrection& model, const RetimeRequest& request);

// retime_edits committed as one batch without gesture.
EditOutcome retime_note(engine::EditingSession& session, const engine::Clip& clip, engine::ClipId clip_id,
                        double clip_offset, const engine::ClipCorrection& model, const RetimeRequest& request);

// The move of marker `index` to `time` (seconds): the source frame is the
// marker's own when the index is inside the clip's marker list, else taken
// from the time; the target frame from the time.
engine::edit::MoveWarpMarker warp_marker_move(const engine::Clip& clip, engine::ClipId clip_id, double clip_offset,
                                              std::uint32_t rate, std::uint64_t index, double time);

}  // namespace app
