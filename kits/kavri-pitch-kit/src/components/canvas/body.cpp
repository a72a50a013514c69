/*
 * Runs one frame of the scrolling canvas body and returns what the pointer is over. A single ImGui
 * item covers the whole content, and one argument bundle carries layout, viewport and event list
 * through the slots. The pointer slot comes first, so the painters after it see this frame's
 * result. They paint from back to front inside a clip; keys, border and context menu follow once
 * it is popped.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "components/canvas/keys/keys.hpp"
#include "components/canvas/slots.hpp"
#include "kavri/color.hpp"
#include "kavri/painter.hpp"
#include "kavri_pitch/note_canvas.hpp"

namespace kavri_pitch {

CanvasHover show_canvas_body(const CanvasInput& input, kavri::KitContext& ui, float content_width,
                             float content_height, TimeWindow window, const kavri::ThemePalette& palette,
                             std::optional<float> playhead_pitch, CanvasViewport& viewport,
                             CanvasEventList& events) {
    canvas::CanvasSlots& slots = canvas::canvas_slots();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const kavri::Rect content{origin.x, origin.y, origin.x + content_width, origin.y + content_height};
    const ImGuiID grid_id = canvas_ids(input.id).grid.imgui_id();
    const ImRect bb({content.left, content.top}, {content.right, content.bottom});
    ImGui::ItemSize(bb);
    ImGui::ItemAdd(bb, grid_id);
    bool hovered = false;
    bool held = false;
    // Claims the grid for all three mouse buttons and reacts on the press, not the release.
    ImGui::ButtonBehavior(bb, grid_id, &hovered, &held,
                          ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                              ImGuiButtonFlags_MouseButtonMiddle | ImGuiButtonFlags_PressedOnClick);
    const CanvasLayout layout = canvas_layout(content, window, viewport.row_height);

    // The content rectangle moves with the scroll, while this one stays on the window; painters
    // need both.
    const ImVec2 clip_min = ImGui::GetWindowPos();
    const ImVec2 clip_size = ImGui::GetWindowSize();
    const kavri::Rect visible{clip_min.x, clip_min.y, clip_min.x + clip_size.x, clip_min.y + clip_size.y};
    canvas::BodyArgs args{ui, input, layout, visible, palette, playhead_pitch, viewport, events};

    const canvas::PointerResult pointer = slots.pointer(args);
    args.pointer = pointer;
    // The rows follow the pointer: moving it down shows the rows above.
    if (pointer.scroll != 0.0f && std::isfinite(pointer.scroll)) {
        // ImGui applies the new scroll when the window next begins, so the layout made above stays
        // valid for this frame.
        ImGui::SetScrollY(ImGui::GetScrollY() - pointer.scroll);
    }

    // Intersects with the clip already in force and must be matched by the PopClipRect below.
    ImGui::PushClipRect({visible.left, visible.top}, {visible.right, visible.bottom}, true);
    slots.grid(args);
    if (viewport.show_harmony_ghosts && !input.harmony_ghosts.empty()) {
        slots.harmony_ghosts(args);
    }
    slots.blobs(args);
    slots.curves(args);
    if (viewport.show_guide_notes && !input.guide_notes.empty()) {
        slots.guide_notes(args);
    }
    slots.note_layer(args);
    slots.handles(args);
    slots.playhead(args);
    slots.drag_display(args);
    if (input.notes.empty()) {
        slots.empty_hint(args);
    }
    ImGui::PopClipRect();

    // The key to light: a note move's grabbed note where the drag has it, else the pointer's pitch.
    std::optional<float> highlighted = canvas::note_move_target(viewport, input.snap_mask);
    // During a note move the lit key follows the note and not the pointer, which may have gripped
    // it off centre.
    slots.keys(args, highlighted ? highlighted : pointer.hover.pointer_pitch);

    const kavri::Painter painter = kavri::Painter::for_current_window();
    // Half a point up puts the one-point line wholly inside the visible area.
    const float bottom = visible.bottom - 0.5f;
    painter.line({visible.left, bottom}, {visible.left + content_width, bottom}, kavri::Stroke{1.0f, palette.edge});
    const kavri::Color half_edge = kavri::scale_channels(palette.edge, 0.5f);
    painter.stroke_rect(visible, {}, kavri::Stroke{1.0f, half_edge}, kavri::StrokeSide::Inside);

    if (input.menu_enabled) {
        slots.context_menu(args);
    }
    CanvasHover hover = pointer.hover;
    // Layout and visible area are filled in here, so the caller gets the ones this frame was
    // painted with.
    hover.layout = layout;
    hover.visible = visible;
    return hover;
}

}  // namespace kavri_pitch
