#pragma once
// The native side of the application's borderless main window: handing an
// edge drag to the window manager, which then runs the interactive resize.

#include <cstdint>

namespace platform {

// The edge or corner a resize starts from.
enum class ResizeDirection : std::uint8_t {
    North = 0, South = 1, East = 2, West = 3, NorthEast = 4, SouthEast = 5, NorthWest = 6, SouthWest = 7
};

// A top-level window of the display server: the X11 Display* and Window id.
// An empty handle (null display) belongs to no display.
struct NativeWindow {
    void* display = nullptr;
    std::uint64_t window = 0;
};

// [UI thread] Hands a primary-button press on the window's `direction`
// border to the window manager: only when the window holds the input focus,
// the pointer grab is released and the manager asked to run the resize.
// True when the request was sent; a manager that ignores it leaves the
// window as it is. An empty handle sends nothing.
bool begin_window_resize(const NativeWindow& window, ResizeDirection direction);

namespace detail {
// The window manager's size direction code for `direction` (top 1, right 3,
// bottom 5, left 7; the corners between them).
long moveresize_code(ResizeDirection direction);
}  // namespace detail

}  // namespace platform
