#pragma once
// The canvas drags after their start: each frame's update with its preview
// event, the commit on release, the retime rules with their neighbours and
// limits, and the indicator geometry the blob and HUD painters draw.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "components/canvas/pointer.hpp"
#include "kavri/color.hpp"
#include "kavri/shapes.hpp"
#include "kavri_pitch/canvas_events.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "kavri_pitch/canvas_layout.hpp"
#include "kavri_pitch/canvas_viewport.hpp"

namespace kavri_pitch::canvas {

// A note's natural length when known (above 0.1 ms), else max(end − start, 1 ms).
double length_reference(const NoteBlob& note);

// Seconds: at least max(¼ reference, 4 ms), at most 4 × reference.
struct LengthLimits {
    double minimum = 0.0;
    double maximum = 0.0;
};
LengthLimits length_limits(double reference);

// The notes sharing a seam (within 8 ms) with `note`'s start or end.
std::optional<RetimeNeighbour> previous_neighbour(std::span<const NoteBlob> notes, const NoteBlob& note);
std::optional<RetimeNeighbour> next_neighbour(std::span<const NoteBlob> notes, const NoteBlob& note);
// The latest end (at least 0) of the notes before `note`; the earliest start of those after it.
double left_limit(std::span<const NoteBlob> notes, const NoteBlob& note);
std::optional<double> right_limit(std::span<const NoteBlob> notes, const NoteBlob& note);

// The warp tool's retime: left edge, right edge or whole note by where `p`
// lies on the blob; time-locked from the start.
RetimeDrag begin_retime(std::span<const NoteBlob> notes, const NoteBlob& note, const kavri::Rect& blob, kavri::Point p,
                        bool ripple);
// The select tool's edge retime, without neighbours; `dragged` (with start
// pitches) becomes a note move when the motion turns out vertical.
RetimeDrag begin_edge_retime(std::span<const NoteBlob> notes, const NoteBlob& note, bool left_edge, kavri::Point p,
                             std::vector<NotePitch> dragged, bool ripple);

// Moves the retime to pointer `p` and pushes its preview `Retime`.
void update_retime(RetimeDrag& drag, kavri::Point p, const CanvasLayout& layout, double duration, bool shift,
                   bool ripple, CanvasEventList& events);

// One frame of a primary drag at `p`; returns the rows to scroll (pan drags).
float continue_canvas_drag(kavri::Point p, const CanvasModifiers& m, const CanvasLayout& layout, const SnapMask& mask,
                           double duration, CanvasViewport& viewport, CanvasEventList& events);

// The primary drag's release: the marquee's selection, the stroke's or the
// drag's committed event; the slot is emptied.
void apply_note_drag(const CanvasLayout& layout, std::span<const NoteBlob> notes, const NoteSelection& selection,
                     const SnapMask& mask, CanvasViewport& viewport, CanvasEventList& events);

// Where time `t` lies while the retime previews, so that curves follow it.
double retime_map_time(const RetimeDrag& drag, double t);

// The colour states of retime indicators and edge hints.
enum class IndicatorState : std::uint8_t { Plain, Seam, Ripple };
kavri::Color indicator_colour(IndicatorState state, bool dark, std::uint8_t alpha = 255);

struct IndicatorLine {
    kavri::Point from;
    kavri::Point to;
    float width = 2.2f;
    IndicatorState state = IndicatorState::Plain;
    std::uint8_t alpha = 255;
};

// The edge lines of the note being retimed and the guide at a limit it rests on.
std::vector<IndicatorLine> retime_indicator_lines(const RetimeDrag& drag, const kavri::Rect& blob,
                                                  const CanvasLayout& layout);

// The hints over a hovered note while no drag runs (select and warp tools).
std::vector<IndicatorLine> edge_hover_hints(CanvasTool tool, std::span<const NoteBlob> notes, const NoteBlob& note,
                                            const kavri::Rect& blob, float x, bool ripple);

}  // namespace kavri_pitch::canvas
