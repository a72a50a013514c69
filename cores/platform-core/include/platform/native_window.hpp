#pragma once
// The native side of a window drawn without the system frame: handing an
// edge or caption drag to the window manager, which then runs the
// interactive resize or move. The application's borderless main window asks
// for itself; an editor embedded in a host's window asks for the host's.

#include <cstdint>

namespace platform {

// The edge or corner a resize starts from.
enum class ResizeDirection : std::uint8_t {
    North = 0, South = 1, East = 2, West = 3, NorthEast = 4, SouthEast = 5, NorthWest = 6, SouthWest = 7
};

// A window of the display server: the X11 Display* and Window id. An empty
// handle (null display) belongs to no display. `embedded`: a child window
// inside a host's top-level window (a plug-in editor).
struct NativeWindow {
    void* display = nullptr;
    std::uint64_t window = 0;
    bool embedded = false;
};

// [UI thread] Hands a primary-button press on the window's `direction`
// border to the window manager: the pointer grab is released and the
// manager asked to run the resize. A top-level window asks only while it
// holds the input focus. An embedded window asks for the active window
// (the root's _NET_ACTIVE_WINDOW), and only when that window contains it
// and belongs to this process (_NET_WM_PID); otherwise nothing is sent.
// True when the request was sent; a manager that ignores it leaves the
// window as it is. An empty handle sends nothing.
bool begin_window_resize(const NativeWindow& window, ResizeDirection direction);

// [UI thread] The same hand-over for a primary-button drag on the window's
// caption: the window manager then runs the interactive move.
bool begin_window_move(const NativeWindow& window);

namespace detail {
// The window manager's size direction code for `direction` (top 1, right 3,
// bottom 5, left 7; the corners between them).
long moveresize_code(ResizeDirection direction);
// The window manager's code for a move.
inline constexpr long kMoveresizeMove = 8;
}  // namespace detail

}  // namespace platform
