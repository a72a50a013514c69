#include "components/canvas/slots.hpp"

#include "components/canvas/grid/grid.hpp"
#include "components/canvas/keys/keys.hpp"
#include "components/canvas/ruler/ruler.hpp"
#include "components/canvas/scroll_ribbons/scroll_ribbons.hpp"
#include "kavri/painter.hpp"

namespace kavri_pitch::canvas {

namespace {

void nothing(BodyArgs&) {}

}  // namespace

void canvas_grid_slot(BodyArgs& body) {
    const GridScene scene{body.layout,
                          body.visible,
                          body.palette,
                          body.input.snap_mask,
                          body.input.spectrum.get(),
                          body.viewport.show_spectrum,
                          body.hovered_pitch,
                          shown_loop_range(body.input.loop_range, body.viewport)};
    paint_canvas_grid(kavri::Painter::for_current_window(), scene);
}

void canvas_keys_slot(BodyArgs& body, std::optional<float> highlighted) {
    std::optional<float> active = note_move_target(body.viewport, body.input.snap_mask);
    if (!active) {
        active = body.playhead_pitch;
    }
    paint_piano_keys(kavri::Painter::for_current_window(),
                     {body.layout, body.visible, body.palette, body.input.snap_mask, highlighted, active});
}

CanvasSlots idle_canvas_slots() {
    return CanvasSlots{
        .ruler = show_canvas_ruler,
        .pointer = canvas_pointer_slot,
        .grid = canvas_grid_slot,
        .harmony_ghosts = nothing,
        .blobs = nothing,
        .curves = nothing,
        .guide_notes = nothing,
        .note_layer = nothing,
        .handles = nothing,
        .playhead = nothing,
        .drag_display = nothing,
        .empty_hint = nothing,
        .keys = canvas_keys_slot,
        .context_menu = nothing,
        .vertical_scroll_bar = show_vertical_ribbon,
        .horizontal_scroll_bar = show_horizontal_ribbon,
    };
}

CanvasSlots& canvas_slots() {
    static CanvasSlots slots = idle_canvas_slots();
    return slots;
}

}  // namespace kavri_pitch::canvas
