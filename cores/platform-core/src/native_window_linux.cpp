#include "platform/native_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <optional>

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

namespace {

// A host's window may vanish between our reads: its BadWindow must not reach
// Xlib's default handler, which ends the process. Errors of the calls made
// while a trap lives are counted instead (the handler is process-wide, and
// this runs on the window's one UI thread).
int g_trapped_errors = 0;
int count_error(Display*, XErrorEvent*) {
    ++g_trapped_errors;
    return 0;
}

class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display) {
        XSync(display_, False);
        g_trapped_errors = 0;
        previous_ = XSetErrorHandler(&count_error);
    }
    ~ErrorTrap() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Whether a call since the trap was set failed (waits for the server).
    bool failed() {
        XSync(display_, False);
        return g_trapped_errors != 0;
    }

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

// The first 32-bit item of `property` on `window`; none when absent.
std::optional<unsigned long> read_cardinal(Display* display, Window window, const char* property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 1, False, type,
                                          &actual, &format, &count, &after, &data);
    std::optional<unsigned long> value;
    if (status == Success && data != nullptr && actual == type && format == 32 && count == 1) {
        value = *reinterpret_cast<unsigned long*>(data);  // Xlib hands 32-bit items as longs
    }
    if (data != nullptr) XFree(data);
    return value;
}

// Whether `ancestor` is `window` or lies above it up to the root.
bool contains(Display* display, Window ancestor, Window window) {
    constexpr int kMaxDepth = 64;  // a window tree is shallow; a loop ends here
    for (int depth = 0; depth < kMaxDepth && window != 0; ++depth) {
        if (window == ancestor) return true;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return false;
        if (children != nullptr) XFree(children);
        if (window == root) return false;
        window = parent;
    }
    return false;
}

// The host's top-level window that an embedded window may hand a drag to:
// the active window, when it contains `embedded` and is this process's.
std::optional<Window> host_window_of(Display* display, Window embedded) {
    ErrorTrap trap(display);
    const auto active = read_cardinal(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!active || *active == 0) return std::nullopt;
    const auto window = static_cast<Window>(*active);
    if (!contains(display, window, embedded) || trap.failed()) return std::nullopt;
    const auto pid = read_cardinal(display, window, "_NET_WM_PID", XA_CARDINAL);
    if (!pid || *pid != static_cast<unsigned long>(::getpid()) || trap.failed()) return std::nullopt;
    return window;
}

// Asks the window manager to run a move or resize of `target` with `code`,
// from the pointer's position.
bool send_moveresize(Display* display, Window target, long code) {
    const Window root = DefaultRootWindow(display);
    Window root_return = 0;
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int win_x = 0;
    int win_y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, root, &root_return, &child, &root_x, &root_y, &win_x, &win_y, &mask);

    // The manager cannot take the pointer while the press's grab is ours.
    XUngrabPointer(display, CurrentTime);

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = root_x;
    event.xclient.data.l[1] = root_y;
    event.xclient.data.l[2] = code;
    event.xclient.data.l[3] = Button1;
    event.xclient.data.l[4] = 1;  // source: a normal application
    const Status sent = XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    return sent != 0;
}

bool hand_over(const NativeWindow& native, long code) {
    auto* display = static_cast<Display*>(native.display);
    if (display == nullptr || native.window == 0) {
        return false;
    }
    const auto window = static_cast<Window>(native.window);
    if (native.embedded) {
        const auto host = host_window_of(display, window);
        return host && send_moveresize(display, *host, code);
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus != window) {
        return false;
    }
    return send_moveresize(display, window, code);
}

}  // namespace

bool begin_window_resize(const NativeWindow& native, ResizeDirection direction) {
    return hand_over(native, detail::moveresize_code(direction));
}

bool begin_window_move(const NativeWindow& native) { return hand_over(native, detail::kMoveresizeMove); }

}  // namespace platform
