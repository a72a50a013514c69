/*
 * Connects the canvas frame to its painters through a table of replaceable functions. Each slot
 * here picks the parts of BodyArgs its painter needs, packs them into that painter's argument
 * struct and draws into the current window. The pointer slot has to run before the grid, blob,
 * label, drag display and context menu slots, because they read body.pointer, which holds default
 * values until then. canvas_slots keeps the one shared table, and idle_canvas_slots builds a fresh
 * default one.
 */
#include "components/canvas/slots.hpp"

#include "components/canvas/blobs/blobs.hpp"
#include "components/canvas/context_menu/context_menu.hpp"
#include "components/canvas/curves/curves.hpp"
#include "components/canvas/curves/drag_hud.hpp"
#include "components/canvas/grid/grid.hpp"
#include "components/canvas/keys/keys.hpp"
#include "components/canvas/overlays/overlays.hpp"
#include "components/canvas/ruler/ruler.hpp"
#include "components/canvas/scroll_ribbons/scroll_ribbons.hpp"
#include "kavri/painter.hpp"

namespace kavri_pitch::canvas {

namespace {

// A null selection reads as the shared empty one, so painters can take a reference and need no
// null check. The reference does not own the selection, which must outlive the paint call.
const NoteSelection& selection_of(const CanvasInput& input) {
    return input.selection != nullptr ? *input.selection : empty_selection();
}

// Blobs and labels are both built from this scene, so they agree on drag, hover and selection
// within a frame. The values are positional: their order has to follow the fields of NotesScene.
NotesScene notes_scene(const BodyArgs& body) {
    return {body.layout,
            body.visible,
            body.palette,
            body.input.notes,
            body.input.corrected_contour,
            selection_of(body.input),
            body.pointer.hover.hovered_note,
            body.input.playhead,
            body.viewport.drag,
            body.input.snap_mask};
}

}  // namespace

void canvas_grid_slot(BodyArgs& body) {
    // The spectrum is passed as a raw pointer, null when the input holds none, and stays owned by
    // the input. The loop range is worked out from the input and the viewport together, not taken
    // straight from the input.
    const GridScene scene{body.layout,
                          body.visible,
                          body.palette,
                          body.input.snap_mask,
                          body.input.spectrum.get(),
                          body.viewport.show_spectrum,
                          body.pointer.hover.pointer_pitch,
                          shown_loop_range(body.input.loop_range, body.viewport)};
    paint_canvas_grid(kavri::Painter::for_current_window(), scene);
}

void canvas_blobs_slot(BodyArgs& body) { paint_note_blobs(kavri::Painter::for_current_window(), notes_scene(body)); }

void canvas_note_labels_slot(BodyArgs& body) {
    paint_note_labels(kavri::Painter::for_current_window(), notes_scene(body));
}

void canvas_curves_slot(BodyArgs& body) {
    paint_contours(kavri::Painter::for_current_window(),
                   {body.layout, body.visible, body.palette, body.input.notes, body.input.detected_contour,
                    body.input.corrected_contour, body.viewport, body.input.snap_mask});
}

void canvas_handles_slot(BodyArgs& body) {
    paint_time_handles(kavri::Painter::for_current_window(),
                       {body.layout, body.visible, body.palette, body.input.handles, body.viewport});
}

void canvas_drag_display_slot(BodyArgs& body) {
    // Hover, hovered rectangle and ripple come from this frame's pointer result, so the display
    // matches the drag the pointer slot has just handled.
    const PointerResult& p = body.pointer;
    paint_drag_hud(kavri::Painter::for_current_window(),
                   {body.layout, body.visible, body.palette, body.input.labels, body.input.notes, body.viewport,
                    body.input.snap_mask, p.pointer, p.hover.hovered_note, p.hovered_rect, p.ripple});
}

void canvas_harmony_ghosts_slot(BodyArgs& body) {
    paint_harmony_ghosts(kavri::Painter::for_current_window(), {body.layout, body.visible, body.palette},
                         body.input.harmony_ghosts);
}

void canvas_guide_notes_slot(BodyArgs& body) {
    paint_guide_notes(kavri::Painter::for_current_window(), {body.layout, body.visible, body.palette},
                      body.input.guide_notes);
}

void canvas_playhead_slot(BodyArgs& body) {
    paint_playhead_line(kavri::Painter::for_current_window(), {body.layout, body.visible, body.palette},
                        body.input.playhead);
}

void canvas_empty_hint_slot(BodyArgs& body) {
    paint_empty_hint(kavri::Painter::for_current_window(), {body.layout, body.visible, body.palette},
                     body.input.labels.empty_hint);
}

void canvas_context_menu_slot(BodyArgs& body) {
    const CanvasInput& input = body.input;
    // Unlike the painters, the menu also gets the ui context, the mutable viewport target and the
    // event list, so its choices can reach the caller as events.
    show_note_context_menu({body.ui, input.id, body.visible, body.pointer.pointer, body.viewport.context_target,
                            input.notes, selection_of(input),
                            input.labels, input.paste_available, body.events});
}

void canvas_keys_slot(BodyArgs& body, std::optional<float> highlighted) {
    // A note being moved wins over the playhead, so the keys show where the drag would land. With
    // neither, active stays empty; highlighted is passed on separately and does not affect this
    // choice.
    std::optional<float> active = note_move_target(body.viewport, body.input.snap_mask);
    if (!active) {
        active = body.playhead_pitch;
    }
    paint_piano_keys(kavri::Painter::for_current_window(),
                     {body.layout, body.visible, body.palette, body.input.snap_mask, highlighted, active});
}

CanvasSlots idle_canvas_slots() {
    // Designated initialisers must follow the declaration order in CanvasSlots. A new slot needs
    // an entry here too: calling an empty std::function throws std::bad_function_call.
    return CanvasSlots{
        .ruler = show_canvas_ruler,
        .pointer = canvas_pointer_slot,
        .grid = canvas_grid_slot,
        .harmony_ghosts = canvas_harmony_ghosts_slot,
        .blobs = canvas_blobs_slot,
        .curves = canvas_curves_slot,
        .guide_notes = canvas_guide_notes_slot,
        .note_layer = canvas_note_labels_slot,
        .handles = canvas_handles_slot,
        .playhead = canvas_playhead_slot,
        .drag_display = canvas_drag_display_slot,
        .empty_hint = canvas_empty_hint_slot,
        .keys = canvas_keys_slot,
        .context_menu = canvas_context_menu_slot,
        .vertical_scroll_bar = show_vertical_ribbon,
        .horizontal_scroll_bar = show_horizontal_ribbon,
    };
}

CanvasSlots& canvas_slots() {
    // Built on the first call and handed out by mutable reference, so a replaced slot stays
    // replaced for later frames until it is set back, for example by assigning
    // idle_canvas_slots().
    static CanvasSlots slots = idle_canvas_slots();
    return slots;
}

}  // namespace kavri_pitch::canvas
