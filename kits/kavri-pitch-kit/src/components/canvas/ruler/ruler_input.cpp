// The ruler slot: painting, then the pointer over the time part.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "components/canvas/pointer.hpp"
#include "components/canvas/ruler/ruler.hpp"

namespace kavri_pitch::canvas {

namespace {

// Turns pointer events over the ruler's time part into seek and loop commands for the caller, and
// zooms the time axis directly in the viewport. RulerPointer maps a horizontal position to a time
// or to a share of the note width. A gesture that spans frames is kept in viewport.drag, which
// other drags can occupy too, so the handler tests its contents before starting or continuing one.
// Painting comes first and reads the same slot, so a range drag in progress is drawn in place of
// the stored loop.
struct RulerPointer {
    const CanvasLayout& layout;
    double duration = 0.0;

    // With the notes starting at x 100, 800 wide and showing 20 s from 10 s, x 300 gives 10 + 200
    // / 800 * 20 = 15 s. The clamp needs a duration of at least 0.
    double time_at(float x) const {
        const double width = std::max(static_cast<double>(layout.notes_rect.width()), 1.0);
        const double t = layout.time_start + (static_cast<double>(x) - layout.notes_rect.left) / width * layout.time_span;
        return std::isfinite(t) ? std::clamp(t, 0.0, duration) : 0.0;
    }
    double fraction_at(float x) const {
        const double width = std::max(static_cast<double>(layout.notes_rect.width()), 1.0);
        const double f = (static_cast<double>(x) - layout.notes_rect.left) / width;
        return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
    }
};

RulerResponse seek_to(double time) {
    RulerResponse response;
    response.seek = time;
    return response;
}

// The order matters: a double click wins over everything, then a range or zoom drag under way
// takes the input, and only an empty slot lets a press or plain drag seek.
RulerResponse handle_ruler_pointer(kavri::KitContext& ui, const GridResponse& r, const RulerPointer& at,
                                   CanvasViewport& viewport) {
    const ImGuiIO& io = ImGui::GetIO();
    const bool released = !io.MouseDown[ImGuiMouseButton_Left];
    const bool empty = std::holds_alternative<std::monostate>(viewport.drag);
    if (r.hovered && empty) {
        ui.set_cursor_role(kavri::CursorRole::HorizontalResize);
    }
    if (r.double_clicked) {
        RulerResponse response;
        response.loop = LoopCommand::Clear;
        return response;
    }
    // The range runs from where the button went down to where it is, or went
    // up: the ordered events' positions, not the frame's last pointer.
    if (r.primary.drag_started && r.modifiers.shift && r.pointer) {
        viewport.drag = RulerRangeDrag{at.time_at(r.press.value_or(*r.pointer).x), at.time_at(r.pointer->x)};
        return {};
    }
    // A press and release in consecutive frames, too quick for a drag to start.
    if (r.primary.clicked && r.modifiers.shift && empty && r.press && r.release &&
        std::abs(r.release->x - r.press->x) >= ImGui::GetIO().MouseDragThreshold) {
        viewport.drag = RulerRangeDrag{at.time_at(r.press->x), at.time_at(r.release->x)};
    }
    if (auto* range = std::get_if<RulerRangeDrag>(&viewport.drag)) {
        if (const std::optional<kavri::Point> end = r.release ? r.release : r.pointer) {
            range->current = at.time_at(end->x);
        }
        if (!released) {
            return {};
        }
        const double lo = std::min(range->anchor, range->current);
        const double hi = std::max(range->anchor, range->current);
        viewport.drag = std::monostate{};
        RulerResponse response;
        // A range of 0.05 s or less is dropped without a Set command, so a slight slip of the hand
        // does not make a tiny loop.
        if (hi - lo > 0.05) {
            response.loop = LoopCommand::Set;
            response.loop_start = lo;
            response.loop_end = hi;
        }
        return response;
    }
    if (const auto* zoom = std::get_if<RulerZoomDrag>(&viewport.drag)) {
        ui.set_cursor_role(kavri::CursorRole::VerticalResize);
        if (r.pointer) {
            // Each 70 points downwards double the zoom held at the press: from 2, 70 down gives 4
            // and 70 up gives 1, before clamping.
            const double wanted = clamp_time_zoom(viewport, at.duration,
                                                  zoom->zoom_at_press * std::exp2((r.pointer->y - zoom->press_y) / 70.0));
            const double anchor = zoom->anchor_fraction;
            // The wanted zoom is absolute, so it is passed on as a ratio to the present one;
            // otherwise each frame of the drag would multiply the zoom again.
            zoom_time_axis(viewport, at.duration, wanted / std::max(viewport.time_zoom, 1.0), anchor);
        }
        if (released) {
            viewport.drag = std::monostate{};
        }
        return {};
    }
    // Some other drag holds the slot, so the ruler must not seek under it.
    if (!empty) {
        return {};
    }
    if (r.primary.dragged && !r.modifiers.shift && r.pointer && (r.delta.x != 0.0f || r.delta.y != 0.0f)) {
        const float dx = std::abs(r.delta.x);
        const float dy = std::abs(r.delta.y);
        // Clearly vertical movement turns the drag into a zoom: with dx 3, a dy of 5 passes 1.4 *
        // 3 = 4.2, while a dy of 4 keeps seeking.
        if (dy > 2.5f && dy > 1.4f * dx) {
            const float press_x = r.press ? r.press->x : r.pointer->x;
            const float press_y = r.press ? r.press->y : r.pointer->y;
            viewport.drag = RulerZoomDrag{at.fraction_at(press_x), viewport.time_zoom, press_y};
            ui.set_cursor_role(kavri::CursorRole::VerticalResize);
            return {};
        }
        return seek_to(at.time_at(r.pointer->x));
    }
    // A Shift-click too short to make a range also ends up here and seeks.
    if (r.primary.clicked && r.pointer) {
        return seek_to(at.time_at(r.pointer->x));
    }
    return {};
}

}  // namespace

LoopRange shown_loop_range(const LoopRange& state, const CanvasViewport& viewport) {
    if (const auto* range = std::get_if<RulerRangeDrag>(&viewport.drag)) {
        return {true, std::min(range->anchor, range->current), std::max(range->anchor, range->current)};
    }
    return state;
}

RulerResponse show_canvas_ruler(RulerArgs& args) {
    const CanvasLayout& layout = args.layout;
    const kavri::Rect time_part{layout.keys_rect.right, args.rect.top, args.rect.right, args.rect.bottom};
    paint_ruler(kavri::Painter::for_current_window(),
                {layout, args.rect, args.palette, args.input.labels.pitch_ruler, args.input.playhead,
                 shown_loop_range(args.input.loop_range, args.viewport), args.input.pending_audio});

    const kavri::KitId id = args.input.id.with("ruler");
    const GridResponse response = interact_over(args.ui, id, time_part);
    return handle_ruler_pointer(args.ui, response, {layout, args.input.duration}, args.viewport);
}

}  // namespace kavri_pitch::canvas
