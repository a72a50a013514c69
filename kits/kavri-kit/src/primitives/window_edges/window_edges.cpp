/*
 * Lets the user resize the window by dragging its edges and corners. Each call of
 * handle_window_edge_resize finds the zone under the pointer, sets the matching cursor and, on a
 * primary press, starts the resize through the controller or, without one, through the platform.
 */
#include "kavri/window_edges.hpp"

#include <imgui.h>

namespace kavri {

std::optional<ResizeDirection> window_edge_zone(const Rect& w, Point p) {
    const bool near_top = p.y <= w.top + kResizeCornerZone;
    const bool near_bottom = p.y >= w.bottom - kResizeCornerZone;
    // Corners come before edges. A point in this column but near neither top nor bottom falls
    // through to the edge tests below. In a window narrower than two corner zones, the left side
    // wins where both match.
    if (p.x <= w.left + kResizeCornerZone) {
        if (near_top) {
            return ResizeDirection::NorthWest;
        }
        if (near_bottom) {
            return ResizeDirection::SouthWest;
        }
    } else if (p.x >= w.right - kResizeCornerZone) {
        if (near_top) {
            return ResizeDirection::NorthEast;
        }
        if (near_bottom) {
            return ResizeDirection::SouthEast;
        }
    }
    if (p.x <= w.left + kResizeEdgeZone) {
        return ResizeDirection::West;
    }
    if (p.x >= w.right - kResizeEdgeZone) {
        return ResizeDirection::East;
    }
    if (p.y <= w.top + kResizeEdgeZone) {
        return ResizeDirection::North;
    }
    if (p.y >= w.bottom - kResizeEdgeZone) {
        return ResizeDirection::South;
    }
    return std::nullopt;
}

CursorRole resize_cursor(ResizeDirection direction) {
    switch (direction) {
        case ResizeDirection::East:
        case ResizeDirection::West: return CursorRole::HorizontalResize;
        case ResizeDirection::North:
        case ResizeDirection::South: return CursorRole::VerticalResize;
        case ResizeDirection::NorthWest:
        case ResizeDirection::SouthEast: return CursorRole::DiagonalResizeNwSe;
        case ResizeDirection::NorthEast:
        case ResizeDirection::SouthWest: return CursorRole::DiagonalResizeNeSw;
    }
    return CursorRole::Default;
}

void begin_window_resize(KitContext& context, ResizeDirection direction) {
    if (platform::begin_window_resize(context.native_window(), direction)) {
        // Done only once the platform has started the resize; if it did not, the buttons keep
        // their state.
        context.release_pointer_buttons();
    }
}

void handle_window_edge_resize(KitContext& context, WindowController* controller) {
    const WindowState& state = context.window_state();
    if (state.maximized || state.fullscreen) {
        return;
    }
    const ImGuiIO& io = ImGui::GetIO();
    // ImGui marks an absent mouse with hugely negative coordinates, which window_edge_zone would
    // take for the NorthWest corner.
    if (!ImGui::IsMousePosValid(&io.MousePos)) {
        return;
    }
    const Rect window{0.0f, 0.0f, io.DisplaySize.x, io.DisplaySize.y};
    const auto zone = window_edge_zone(window, {io.MousePos.x, io.MousePos.y});
    if (!zone) {
        return;
    }
    // The cursor changes on hover alone, before the press is looked at.
    context.set_cursor_role(resize_cursor(*zone));
    if (!context.events().press_position(PointerButton::Primary)) {
        return;
    }
    if (controller != nullptr) {
        controller->begin_resize(*zone);
    } else {
        begin_window_resize(context, *zone);
    }
}

}  // namespace kavri
