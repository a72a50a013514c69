#pragma once
// The painters and handlers the canvas frame calls, one slot each; tests
// replace slots to watch the frame's order.

#include <functional>
#include <optional>

#include "components/canvas/pointer.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri_pitch/canvas_events.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "kavri_pitch/canvas_layout.hpp"
#include "kavri_pitch/canvas_viewport.hpp"
#include "kavri_pitch/note_canvas.hpp"

namespace kavri_pitch::canvas {

// What the ruler asks for after its frame.
struct RulerResponse {
    std::optional<double> seek;
    LoopCommand loop = LoopCommand::Nothing;
    double loop_start = 0.0;
    double loop_end = 0.0;
};

struct RulerArgs {
    kavri::KitContext& ui;
    const CanvasInput& input;
    kavri::Rect rect;
    const CanvasLayout& layout;
    const kavri::ThemePalette& palette;
    CanvasViewport& viewport;
};

// What the body's painters and handlers share in one frame.
struct BodyArgs {
    kavri::KitContext& ui;
    const CanvasInput& input;
    const CanvasLayout& layout;
    kavri::Rect visible;  // the visible part of the content
    const kavri::ThemePalette& palette;
    std::optional<float> playhead_pitch;
    CanvasViewport& viewport;
    CanvasEventList& events;
    PointerResult pointer{};  // once the pointer slot has run
};

struct ScrollBarArgs {
    kavri::KitContext& ui;
    const CanvasInput& input;
    kavri::Rect rect;
    float width;  // the whole canvas width (horizontal bar)
    CanvasViewport& viewport;
};

using BodyPainter = std::function<void(BodyArgs&)>;

struct CanvasSlots {
    std::function<RulerResponse(RulerArgs&)> ruler;
    std::function<PointerResult(BodyArgs&)> pointer;
    BodyPainter grid;
    BodyPainter harmony_ghosts;
    BodyPainter blobs;
    BodyPainter curves;
    BodyPainter guide_notes;
    BodyPainter note_layer;
    BodyPainter handles;
    BodyPainter playhead;
    BodyPainter drag_display;
    BodyPainter empty_hint;
    std::function<void(BodyArgs&, std::optional<float> highlighted)> keys;
    BodyPainter context_menu;
    std::function<void(ScrollBarArgs&)> vertical_scroll_bar;
    std::function<void(ScrollBarArgs&)> horizontal_scroll_bar;
};

// The slots as the frame starts: every painter and handler in its place.
CanvasSlots idle_canvas_slots();

// The pointer slot: the grid's pointer facts through handle_canvas_pointer.
PointerResult canvas_pointer_slot(BodyArgs& body);
// The grid painter over the body.
void canvas_grid_slot(BodyArgs& body);
// The note blobs, and the note chips above them.
void canvas_blobs_slot(BodyArgs& body);
void canvas_note_labels_slot(BodyArgs& body);
// The two contours, the time handles and the drag display.
void canvas_curves_slot(BodyArgs& body);
void canvas_handles_slot(BodyArgs& body);
void canvas_drag_display_slot(BodyArgs& body);
// Other voices, the guide melody, the playhead line and the empty hint.
void canvas_harmony_ghosts_slot(BodyArgs& body);
void canvas_guide_notes_slot(BodyArgs& body);
void canvas_playhead_slot(BodyArgs& body);
void canvas_empty_hint_slot(BodyArgs& body);
// The note context menu, while the viewport holds a context target.
void canvas_context_menu_slot(BodyArgs& body);
// The key column; the active row is a note move's target, else the playhead's note.
void canvas_keys_slot(BodyArgs& body, std::optional<float> highlighted);

// The slots the frame calls.
CanvasSlots& canvas_slots();

}  // namespace kavri_pitch::canvas
