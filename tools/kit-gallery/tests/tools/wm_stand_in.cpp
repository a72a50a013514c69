// wm-stand-in: takes the window manager's place on a virtual X server to
// check the borderless gallery's edge resizing. It maps the first window that
// asks, gives it the focus, presses the primary button in each of the eight
// edge zones through XTest and expects a _NET_WM_MOVERESIZE request with that
// zone's direction each time; then takes the focus away and expects none.
// Prints "wm-stand-in: ready" once it holds the manager's role; exits 0 when
// every check passed.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

bool g_redirect_refused = false;

int on_error(Display*, XErrorEvent* e) {
    if (e->error_code == BadAccess) {
        g_redirect_refused = true;  // another manager holds the root
    }
    return 0;
}

struct StandIn {
    Display* display = nullptr;
    Window root = 0;
    Window client = 0;
    Atom moveresize = 0;

    // Serves map and configure requests and hands every other event to
    // `seen` until it returns true or `ms` pass; false on timeout.
    bool pump(int ms, const std::function<bool(const XEvent&)>& seen) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            while (XPending(display) > 0) {
                XEvent e;
                XNextEvent(display, &e);
                if (e.type == MapRequest) {
                    if (client == 0) {
                        client = e.xmaprequest.window;
                    }
                    XMapWindow(display, e.xmaprequest.window);
                } else if (e.type == ConfigureRequest) {
                    XWindowChanges changes{};
                    changes.x = e.xconfigurerequest.x;
                    changes.y = e.xconfigurerequest.y;
                    changes.width = e.xconfigurerequest.width;
                    changes.height = e.xconfigurerequest.height;
                    changes.border_width = e.xconfigurerequest.border_width;
                    changes.sibling = e.xconfigurerequest.above;
                    changes.stack_mode = e.xconfigurerequest.detail;
                    XConfigureWindow(display, e.xconfigurerequest.window,
                                     static_cast<unsigned>(e.xconfigurerequest.value_mask), &changes);
                } else if (seen && seen(e)) {
                    return true;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left.count()));
        }
    }

    void settle(int ms) { pump(ms, {}); }

    // Presses at (x, y) of the root; the direction code of the resize the
    // client asked for, or none within `ms`.
    std::optional<long> press_at(int x, int y, int ms) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XFlush(display);
        settle(200);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XFlush(display);
        std::optional<long> code;
        pump(ms, [&](const XEvent& e) {
            if (e.type == ClientMessage && e.xclient.message_type == moveresize && e.xclient.window == client) {
                code = e.xclient.data.l[2];
                return true;
            }
            return false;
        });
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
        settle(200);
        return code;
    }
};

}  // namespace

int main() {
    StandIn wm;
    wm.display = XOpenDisplay(nullptr);
    if (wm.display == nullptr) {
        std::fprintf(stderr, "wm-stand-in: no display\n");
        return 2;
    }
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(wm.display, &event_base, &error_base, &major, &minor)) {
        std::fprintf(stderr, "wm-stand-in: the server has no XTest\n");
        return 2;
    }
    XSetErrorHandler(on_error);
    wm.root = DefaultRootWindow(wm.display);
    wm.moveresize = XInternAtom(wm.display, "_NET_WM_MOVERESIZE", False);
    XSelectInput(wm.display, wm.root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(wm.display, False);
    if (g_redirect_refused) {
        std::fprintf(stderr, "wm-stand-in: another window manager runs\n");
        return 2;
    }
    std::printf("wm-stand-in: ready\n");
    std::fflush(stdout);

    if (!wm.pump(60000, [&](const XEvent& e) { return e.type == MapNotify && e.xmap.window == wm.client; })) {
        std::fprintf(stderr, "wm-stand-in: no window was mapped\n");
        return 1;
    }
    XSetInputFocus(wm.display, wm.client, RevertToPointerRoot, CurrentTime);
    wm.settle(2000);  // the gallery draws its first frames
    XWindowAttributes at{};
    XGetWindowAttributes(wm.display, wm.client, &at);
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(wm.display, wm.client, wm.root, 0, 0, &x, &y, &child);
    const int w = at.width;
    const int h = at.height;
    std::printf("wm-stand-in: window %dx%d at %d,%d\n", w, h, x, y);

    struct Zone {
        const char* name;
        int px;
        int py;
        long code;  // TOPLEFT 0, TOP 1, TOPRIGHT 2, RIGHT 3, BOTTOMRIGHT 4, BOTTOM 5, BOTTOMLEFT 6, LEFT 7
    };
    const Zone zones[] = {
        {"north", w / 2, 3, 1},         {"south", w / 2, h - 3, 5},   {"east", w - 3, h / 2, 3},
        {"west", 3, h / 2, 7},          {"north-east", w - 5, 5, 2},  {"south-east", w - 5, h - 5, 4},
        {"north-west", 5, 5, 0},        {"south-west", 5, h - 5, 6},
    };
    int failures = 0;
    for (const Zone& z : zones) {
        const auto code = wm.press_at(x + z.px, y + z.py, 3000);
        if (code != z.code) {
            std::printf("wm-stand-in: %s: expected direction %ld, got %s%ld\n", z.name, z.code, code ? "" : "none ",
                        code.value_or(-1));
            ++failures;
        } else {
            std::printf("wm-stand-in: %s: direction %ld\n", z.name, *code);
        }
    }

    XSetInputFocus(wm.display, wm.root, RevertToNone, CurrentTime);
    wm.settle(500);
    if (const auto code = wm.press_at(x + 3, y + h / 2, 1500)) {
        std::printf("wm-stand-in: without focus: unexpected direction %ld\n", *code);
        ++failures;
    } else {
        std::printf("wm-stand-in: without focus: no request\n");
    }
    XCloseDisplay(wm.display);
    return failures == 0 ? 0 : 1;
}
