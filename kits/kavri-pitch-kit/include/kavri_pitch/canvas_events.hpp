#pragma once
// What one canvas frame reports: every edit the user asked for, in order.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "kavri_pitch/canvas_input.hpp"
#include "kavri_pitch/canvas_layout.hpp"
#include "kavri_pitch/canvas_viewport.hpp"

namespace kavri_pitch {

struct SelectNotes {
    std::vector<NoteId> ids;  // the complete new selection
};
struct Seek {
    double time = 0.0;
};
struct GridDoubleClicked {
    double time = 0.0;  // within 0..duration
};
enum class LoopCommand : std::uint8_t { Nothing, Clear, Set };
struct SetLoopRange {
    LoopCommand command = LoopCommand::Clear;
    double start = 0.0;
    double end = 0.0;
};
struct SetPitches {
    std::vector<NotePitch> pitches;
    bool commit = false;
};
struct SetLaneValues {
    std::vector<NoteValue> values;
    bool commit = false;
    LaneKind lane = LaneKind::Gain;
};
struct CopySettings {};
struct PasteSettings {};
struct SnapToScale {
    std::vector<NoteId> ids;
};
struct ResetPitchEdit {
    std::vector<NoteId> ids;
};
struct DeleteNotes {
    std::vector<NoteId> ids;
};
struct SplitNote {
    NoteId id = 0;
    double time = 0.0;
};
struct MergeWithNext {
    NoteId id = 0;
    NoteId next = 0;
};
struct DrawCurve {
    NoteId id = 0;
    std::vector<PitchPoint> points;
    bool commit = false;
};
struct RetimePrevious {
    NoteId id = 0;
    double start = 0.0;
    double new_end = 0.0;
};
struct RetimeNext {
    NoteId id = 0;
    double new_start = 0.0;
    double end = 0.0;
};
struct Retime {
    std::optional<RetimePrevious> previous;
    std::optional<RetimeNext> next;
    NoteId id = 0;
    double new_start = 0.0;
    double new_end = 0.0;
    bool ripple = false;
    bool commit = false;
};
// Sent every frame of a handle drag; the release sends the final time with `commit`.
struct MoveHandle {
    HandleKey key{};
    double time = 0.0;
    bool commit = false;
};
struct ReanalyzeRegion {
    NoteId id = 0;
};
struct AuditionPitch {
    float pitch = 0.0f;
};

using CanvasEvent = std::variant<SelectNotes, Seek, GridDoubleClicked, SetLoopRange, SetPitches, SetLaneValues,
                                 CopySettings, PasteSettings, SnapToScale, ResetPitchEdit, DeleteNotes, SplitNote,
                                 MergeWithNext, DrawCurve, Retime, MoveHandle, ReanalyzeRegion, AuditionPitch>;

// Producers push only through the frame's list.
using CanvasEventList = std::vector<CanvasEvent>;

struct TimeRange {
    double start = 0.0;
    double end = 0.0;
};

struct CanvasOutput {
    std::optional<NoteId> hovered_note;
    CanvasEventList events;  // ruler, then pointer, then context-menu events
    std::optional<float> pointer_pitch;
    TimeRange visible_range;  // after this frame's zoom and pan
    // Where this frame drew the body, in window points: its layout (scrolled
    // with the rows, so x_at_time and row_centre_y give window points) and
    // the part of it shown.
    CanvasLayout layout;
    kavri::Rect visible_body;
};

}  // namespace kavri_pitch
