#pragma once
// The expression-lanes strip below the note canvas: a tab per lane (gain,
// formant, vibrato, drift, fine) in the key column, and a plot in which every
// visible note is a bar at the height of its value in the active lane.
// Dragging or clicking a bar sets that note's value, or the selection's when
// the note is selected. The strip changes nothing itself: it returns what
// the user asked for. Kept in UI memory while a drag runs: the `LaneDrag`
// under the strip id with "active-lane-drag" (lane_ids, note_canvas.hpp).
//
// [UI thread, inside a pass]

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"
#include "kavri_pitch/canvas_events.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "kavri_pitch/canvas_layout.hpp"
#include "kavri_pitch/canvas_viewport.hpp"

namespace kavri_pitch {

inline constexpr std::string_view kExpressionLanesIdText = "melvane-expression-lane";

// What the stage view hands the strip each frame. The notes and the
// selection are borrowed and must outlive the frame.
struct ExpressionLanes {
    TimeWindow window;  // the canvas's visible window, seconds
    std::array<std::string, 5> names{"Gain", "Formant", "Vibrato", "Drift", "Fine"};  // in kind order
    std::span<const NoteBlob> notes;
    double playhead = 0.0;  // seconds, at least 0 (with_playhead)
    kavri::KitId id = kavri::KitId::of(kExpressionLanesIdText);
    const NoteSelection* selection = &empty_selection();  // null reads as empty
    float key_column_width = 64.0f;                       // points, so that the plot lines up with the note area
    LaneKind active = LaneKind::Gain;
    bool editing_enabled = true;
};

// The note's stored value of `lane` (a kind outside 0..4 reads as fine).
float& lane_value(NoteBlob& note, LaneKind lane);
inline float lane_value(const NoteBlob& note, LaneKind lane) { return lane_value(const_cast<NoteBlob&>(note), lane); }

// The playhead at max(seconds, 0); a non-finite time reads as 0.
ExpressionLanes with_playhead(ExpressionLanes lanes, double seconds);

// A click on a tab other than the active lane's.
struct SelectLane {
    LaneKind lane = LaneKind::Gain;
    friend bool operator==(const SelectLane&, const SelectLane&) = default;
};

// select-lane, or set-values (SetLaneValues: the new values, the lane, and
// whether the edit is final), in order of occurrence. Every value is within
// its lane's range and on its step.
using LaneAction = std::variant<SelectLane, SetLaneValues>;

// The drag in progress, from drag start to release.
struct LaneDrag {
    std::vector<NoteValue> notes;  // the dragged notes with their start values
    NoteId grabbed = 0;
    float grabbed_start = 0.0f;
    float offset = 0.0f;  // added to every start value
    LaneKind lane = LaneKind::Gain;
};

// The strip at the cursor: max(available width, 180) × clamp(available
// height, 84, 200) points.
std::vector<LaneAction> show_expression_lanes(const ExpressionLanes& lanes, kavri::KitContext& ui);

}  // namespace kavri_pitch
