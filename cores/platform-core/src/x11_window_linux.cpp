/*
 * Opens a plain top-level window on an X connection of its own and reports what happens to it.
 * open() collects the connection, window and cursor in one State object, so an early return on
 * failure releases whatever exists by then. pump() drains the queued events and keeps the stored
 * client size and the destroyed flag up to date. hide() and resize_client() consult that flag, so
 * a caller has to keep pumping for them to notice a window that has gone.
 */
#include "platform/x11_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <unistd.h>

#include <algorithm>

namespace platform::x11 {

struct TopLevelWindow::State {
    Display* display = nullptr;
    Window window = 0;
    Cursor cursor = 0;
    Atom delete_window = 0;
    // Last size known here: the requested one from open() until pump() sees a ConfigureNotify.
    // resize_client() leaves it alone, so client_size() lags until that event is pumped.
    WindowSize client;
    bool destroyed = false;

    // Window and cursor go before the connection, since their ids mean nothing without it. A
    // window already destroyed is skipped, because a second destroy raises BadWindow, and Xlib's
    // default error handler ends the process.
    ~State() {
        if (display == nullptr) return;
        if (window != 0 && !destroyed) XDestroyWindow(display, window);
        if (cursor != 0) XFreeCursor(display, cursor);
        XCloseDisplay(display);
    }
};

namespace {

// X rejects a window with a zero side, so 0 becomes 1 and other values pass unchanged.
unsigned int side(std::uint32_t value) { return std::max<std::uint32_t>(value, 1); }

void set_title(Display* display, Window window, const std::string& title) {
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    // The cap keeps the size within int: a title of 70000 bytes is stored as its first 65536.
    const int length = static_cast<int>(std::min<std::size_t>(title.size(), 65536));
    XChangeProperty(display, window, XA_WM_NAME, utf8, 8, PropModeReplace, bytes, length);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace, bytes,
                    length);
}

}  // namespace

TopLevelWindow::TopLevelWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}
TopLevelWindow::TopLevelWindow(TopLevelWindow&&) noexcept = default;
TopLevelWindow& TopLevelWindow::operator=(TopLevelWindow&&) noexcept = default;
TopLevelWindow::~TopLevelWindow() = default;

std::expected<TopLevelWindow, IoError> TopLevelWindow::open(const TopLevelOptions& options) {
    auto state = std::make_unique<State>();
    state->display = XOpenDisplay(nullptr);
    if (state->display == nullptr) return std::unexpected(IoError::other("could not open the X display"));
    Display* display = state->display;
    const int screen = DefaultScreen(display);
    state->client = {side(options.client.width), side(options.client.height)};
    state->window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, state->client.width,
                                        state->client.height, 0, BlackPixel(display, screen),
                                        WhitePixel(display, screen));
    if (state->window == 0) return std::unexpected(IoError::other("could not create the X window"));
    // StructureNotifyMask delivers the ConfigureNotify and DestroyNotify events pump() relies on;
    // client messages arrive without a mask.
    XSelectInput(display, state->window, StructureNotifyMask);

    set_title(display, state->window, options.title);
    std::string name = "melvane";
    std::string class_name = options.class_name;
    XClassHint hint{name.data(), class_name.data()};
    XSetClassHint(display, state->window, &hint);
    // The window is this process's: an editor embedded in it may hand it a drag.
    const long pid = ::getpid();
    // Xlib reads format 32 data as an array of long, even where long has 64 bits, hence the long
    // variable above.
    XChangeProperty(display, state->window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    state->delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // With this protocol registered, the window manager sends a ClientMessage for a close request
    // instead of cutting the connection.
    XSetWMProtocols(display, state->window, &state->delete_window, 1);
    state->cursor = XCreateFontCursor(display, XC_left_ptr);
    XDefineCursor(display, state->window, state->cursor);
    XFlush(display);
    return TopLevelWindow(std::move(state));
}

std::uint64_t TopLevelWindow::id() const { return state_->window; }

int TopLevelWindow::connection_descriptor() const { return ConnectionNumber(state_->display); }

void TopLevelWindow::show() {
    XMapWindow(state_->display, state_->window);
    XFlush(state_->display);
}

void TopLevelWindow::hide() {
    if (state_->destroyed) return;
    XUnmapWindow(state_->display, state_->window);
    XFlush(state_->display);
}

void TopLevelWindow::resize_client(WindowSize size) {
    if (state_->destroyed) return;
    XResizeWindow(state_->display, state_->window, side(size.width), side(size.height));
    XFlush(state_->display);
}

WindowSize TopLevelWindow::client_size() const { return state_->client; }

// Does not block: XNextEvent runs only while XPending reports an event. A close request is
// reported just in the pump that reads it and leaves the window open, whereas destruction is
// repeated by later calls.
WindowEvents TopLevelWindow::pump() {
    WindowEvents seen;
    seen.destroyed = state_->destroyed;
    Display* display = state_->display;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
            case ClientMessage:
                if (event.xclient.window == state_->window && static_cast<Atom>(event.xclient.data.l[0]) ==
                                                                  state_->delete_window) {
                    seen.close_requested = true;
                }
                break;
            case ConfigureNotify:
                if (event.xconfigure.window == state_->window && event.xconfigure.width > 0 &&
                    event.xconfigure.height > 0) {
                    state_->client = {static_cast<std::uint32_t>(event.xconfigure.width),
                                      static_cast<std::uint32_t>(event.xconfigure.height)};
                }
                break;
            case DestroyNotify:
                if (event.xdestroywindow.window == state_->window) state_->destroyed = seen.destroyed = true;
                break;
            default: break;
        }
    }
    return seen;
}

}  // namespace platform::x11
