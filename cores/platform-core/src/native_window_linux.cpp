#include "platform/native_window.hpp"

#include <X11/Xlib.h>

namespace platform {

namespace detail {

long moveresize_code(ResizeDirection direction) {
    switch (direction) {
        case ResizeDirection::North: return 1;      // TOP
        case ResizeDirection::South: return 5;      // BOTTOM
        case ResizeDirection::East: return 3;       // RIGHT
        case ResizeDirection::West: return 7;       // LEFT
        case ResizeDirection::NorthEast: return 2;  // TOPRIGHT
        case ResizeDirection::SouthEast: return 4;  // BOTTOMRIGHT
        case ResizeDirection::NorthWest: return 0;  // TOPLEFT
        case ResizeDirection::SouthWest: return 6;  // BOTTOMLEFT
    }
    return 1;
}

}  // namespace detail

bool begin_window_resize(const NativeWindow& native, ResizeDirection direction) {
    auto* display = static_cast<Display*>(native.display);
    if (display == nullptr || native.window == 0) {
        return false;
    }
    const auto window = static_cast<Window>(native.window);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus != window) {
        return false;
    }
    const Window root = DefaultRootWindow(display);
    Window root_return = 0;
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int win_x = 0;
    int win_y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, window, &root_return, &child, &root_x, &root_y, &win_x, &win_y, &mask);

    // The manager cannot take the pointer while the press's grab is ours.
    XUngrabPointer(display, CurrentTime);

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = root_x;
    event.xclient.data.l[1] = root_y;
    event.xclient.data.l[2] = detail::moveresize_code(direction);
    event.xclient.data.l[3] = Button1;
    event.xclient.data.l[4] = 1;  // source: a normal application
    const Status sent = XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    return sent != 0;
}

}  // namespace platform
