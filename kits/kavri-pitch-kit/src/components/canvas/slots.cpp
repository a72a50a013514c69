#include "components/canvas/slots.hpp"

namespace kavri_pitch::canvas {

namespace {

void nothing(BodyArgs&) {}
void no_bar(ScrollBarArgs&) {}

}  // namespace

CanvasSlots idle_canvas_slots() {
    return CanvasSlots{
        .ruler = [](RulerArgs&) { return RulerResponse{}; },
        .pointer = canvas_pointer_slot,
        .grid = nothing,
        .harmony_ghosts = nothing,
        .blobs = nothing,
        .curves = nothing,
        .guide_notes = nothing,
        .note_layer = nothing,
        .handles = nothing,
        .playhead = nothing,
        .drag_display = nothing,
        .empty_hint = nothing,
        .keys = [](BodyArgs&, std::optional<float>) {},
        .context_menu = nothing,
        .vertical_scroll_bar = no_bar,
        .horizontal_scroll_bar = no_bar,
    };
}

CanvasSlots& canvas_slots() {
    static CanvasSlots slots = idle_canvas_slots();
    return slots;
}

}  // namespace kavri_pitch::canvas
