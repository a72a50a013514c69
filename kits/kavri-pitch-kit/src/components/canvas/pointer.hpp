#pragma once
// Pointer handling of the canvas body: the tools' modifier rules, hit tests,
// clicks, double clicks, the cursor and the start of every drag. How a drag
// evolves and commits is drag.hpp.

#include <optional>
#include <span>
#include <vector>

#include "kavri/cursor_role.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/shapes.hpp"
#include "kavri_pitch/canvas_events.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "kavri_pitch/canvas_layout.hpp"
#include "kavri_pitch/canvas_viewport.hpp"
#include "kavri_pitch/note_canvas.hpp"

namespace kavri_pitch::canvas {

// The four modifiers of one frame; command is the Super key on Linux.
struct CanvasModifiers {
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool command = false;

    bool ctrl_or_command() const { return ctrl || command; }
    bool zoom_chord() const { return ctrl_or_command() && alt; }
};

// alt XOR the viewport's ripple toggle.
bool ripple_in_effect(const CanvasModifiers& m, const CanvasViewport& viewport);
// (alt XOR the viewport's snap toggle) and not shift.
bool snap_in_effect(const CanvasModifiers& m, const CanvasViewport& viewport);

// One pointer button's gesture on the "grid" area in this frame.
struct ButtonGesture {
    bool clicked = false;       // released without a drag
    bool drag_started = false;  // moved past the toolkit's drag threshold this frame
    bool dragged = false;       // a drag runs with the button down (the start frame included)
    bool drag_stopped = false;  // released after a drag
};

// The pointer facts of the "grid" area for one frame.
struct GridResponse {
    bool hovered = false;
    std::optional<kavri::Point> pointer;  // none when the toolkit has no position
    std::optional<kavri::Point> press;    // where the running gesture's button went down
    std::optional<kavri::Point> release;  // where it went up, in the frame it ends
    kavri::Point delta;                   // pointer movement since the last frame
    ButtonGesture primary;
    ButtonGesture secondary;
    ButtonGesture middle;
    bool double_clicked = false;  // the primary button's second press
    bool long_touch = false;      // no touch input is mapped to it on the desktop
    CanvasModifiers modifiers;
};

// Reads this frame's facts from the toolkit for the item `grid` just added
// over `rect`; the button gesture in progress is kept in UI memory under `grid`.
GridResponse read_grid_response(kavri::KitContext& ui, kavri::KitId grid, bool hovered);

// Adds an item `id` over `rect` that takes the primary button, and reads its facts.
GridResponse interact_over(kavri::KitContext& ui, kavri::KitId id, const kavri::Rect& rect);

// The notes an action on `grabbed` acts on: the selection, in list order,
// when `grabbed` is selected, else `grabbed` alone.
std::vector<const NoteBlob*> target_notes(std::span<const NoteBlob> notes, const NoteSelection& selection,
                                          const NoteBlob& grabbed);

// A selection as event ids: notes in list order, then ids not in the list, ascending.
std::vector<NoteId> selection_ids(const NoteSelection& selection, std::span<const NoteBlob> notes);

// What the handler reports to the body.
struct PointerResult {
    CanvasHover hover;                        // hovered note; the pointer pitch while over the canvas
    float scroll = 0.0f;                      // rows to scroll, in points (content follows the pointer)
    std::optional<kavri::Rect> hovered_rect;  // the hovered note's blob
    // Where the pointer is, when the toolkit knows, and whether ripple is in
    // effect with this frame's modifiers.
    std::optional<kavri::Point> pointer = std::nullopt;
    bool ripple = false;
};

// The selected notes first (grown 4 × 6 points), then all notes (3 × 5),
// each pass from the last note to the first.
std::optional<NoteId> hit_test_note_blobs(kavri::Point p, std::span<const NoteBlob> notes, const CanvasLayout& layout,
                                          const NoteSelection& selection, const CanvasDrag& drag, const SnapMask& mask);

// The first handle within 8 points of x and 10 of `row_y`.
std::optional<TimeHandle> hit_test_curve_handle(kavri::Point p, float row_y, std::span<const TimeHandle> handles,
                                                const CanvasLayout& layout);

// The select tool's edge zone of a blob (none below 24 points) and the warp tool's.
std::optional<float> select_edge_zone(const kavri::Rect& blob);
float warp_edge_zone(const kavri::Rect& blob);

enum class PointerPlace : std::uint8_t { Elsewhere, NoteArea, KeyColumn };

// What the cursor table reads besides the viewport and the modifiers.
struct CursorQuery {
    PointerPlace place = PointerPlace::Elsewhere;
    float x = 0.0f;
    std::optional<kavri::Rect> note;  // the blob under the pointer
    bool over_handle = false;
};

// The cursor of the table; none where the canvas leaves it (ruler drags,
// pointer outside the note area and key column).
std::optional<kavri::CursorRole> canvas_cursor(const CanvasViewport& viewport, const CanvasModifiers& m,
                                               const CursorQuery& query);

// Everything the pointer steps read in one frame.
struct PointerContext {
    kavri::KitContext& ui;
    const CanvasLayout& layout;
    const CanvasInput& input;
    CanvasViewport& viewport;
    float body_top = 0.0f;  // the top of the visible body
    CanvasEventList& events;
};

PointerResult handle_canvas_pointer(PointerContext& c, const GridResponse& response);

// The plain primary click at `p`.
void handle_canvas_click(PointerContext& c, kavri::Point p, const CanvasModifiers& m);

// Starts the drag for a primary press at `p` (the slot is replaced).
void begin_canvas_drag(PointerContext& c, kavri::Point p, const CanvasModifiers& m);

}  // namespace kavri_pitch::canvas
