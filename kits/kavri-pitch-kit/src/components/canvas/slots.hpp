#pragma once
// The painters and handlers the canvas frame calls. A piece not built yet is
// a call that draws and reports nothing; tests replace slots to watch the
// frame's order.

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
    std::optional<float> hovered_pitch = std::nullopt;  // the pointer's, once the pointer slot has run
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

// The slots as the frame starts: the built pieces, the rest doing nothing.
CanvasSlots idle_canvas_slots();

// The pointer slot: the grid's pointer facts through handle_canvas_pointer.
PointerResult canvas_pointer_slot(BodyArgs& body);
// The grid painter over the body.
void canvas_grid_slot(BodyArgs& body);
// The key column; the active row is a note move's target, else the playhead's note.
void canvas_keys_slot(BodyArgs& body, std::optional<float> highlighted);

// The slots the frame calls.
CanvasSlots& canvas_slots();

}  // namespace kavri_pitch::canvas
