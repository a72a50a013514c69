#pragma once
// Resizable edges and corners for a window drawn without the system frame:
// once per frame the pointer is tested against the window's content
// rectangle, the matching resize cursor is asked for, and a primary press in
// a zone hands the resize to the window manager (or the caller's controller).
//
// [UI thread]

#include <optional>

#include "kavri/cursor_role.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/shapes.hpp"
#include "platform/native_window.hpp"

namespace kavri {

// 0 north, 1 south, 2 east, 3 west, 4 north-east, 5 south-east, 6 north-west, 7 south-west.
using ResizeDirection = platform::ResizeDirection;

// Corner zones reach 12 points in from both edges, edge zones 7 points.
inline constexpr float kResizeCornerZone = 12.0f;
inline constexpr float kResizeEdgeZone = 7.0f;

// The zone of `pointer` in `window`: a corner before an edge, west and east
// before north and south; none inside.
std::optional<ResizeDirection> window_edge_zone(const Rect& window, Point pointer);

// Horizontal resize for east and west, vertical for north and south, the
// diagonals for the corners.
CursorRole resize_cursor(ResizeDirection direction);

// A caller's own way to start a resize.
class WindowController {
public:
    virtual ~WindowController() = default;
    virtual void begin_resize(ResizeDirection direction) = 0;
};

// Hands a press on the window's `direction` border to the window manager
// through the context's native window; the press's buttons are then
// forgotten, as their release goes to the manager. Nothing happens without a
// native window or when it lacks the input focus.
void begin_window_resize(KitContext& context, ResizeDirection direction);
// The editor shell's name of the same hand-over.
inline void start_window_resize(KitContext& context, ResizeDirection direction) {
    begin_window_resize(context, direction);
}

// The per-frame hit test, cursor and resize start over the display
// rectangle. Nothing while the window is maximised or full-screen, or
// without a pointer position. A press starts the resize through `controller`
// when given, else through begin_window_resize.
void handle_window_edge_resize(KitContext& context, WindowController* controller = nullptr);

}  // namespace kavri
