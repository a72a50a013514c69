// An editor's child window inside a host's top-level window hands a title-bar
// drag or an edge resize to the window manager for the host's window. The
// test plays the window manager: it holds SubstructureRedirectMask on the
// root, sets the active window and reads the requests sent to the root.

// GoogleTest first: Xlib's macros (None) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "platform/native_window.hpp"
#include "platform/x11_window.hpp"

namespace platform {
namespace {

// The parts of a client message the tests compare, copied out of the X event. The five longs are
// the payload of a format 32 message.
struct Request {
    Atom type = 0;
    Window window = 0;
    long data[5] = {};
};

// Two connections take part: wm_ acts as the window manager, and editor_display_ belongs to the
// embedded editor. The server handles each connection on its own, so changes on one are synced
// before the other relies on them.
class ChildWindowHandOver : public ::testing::Test {
protected:
    void SetUp() override {
        wm_ = XOpenDisplay(nullptr);
        ASSERT_NE(wm_, nullptr) << "needs an X server (run under xvfb-run)";
        root_ = DefaultRootWindow(wm_);
        // The server lets only one client at a time select SubstructureRedirectMask on a root.
        // With a real window manager running, this ends in a BadAccess error, so the test needs a
        // server of its own.
        XSelectInput(wm_, root_, SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(wm_, False);
        auto host = x11::TopLevelWindow::open({"Host", "HandOverHost", {480, 320}});
        ASSERT_TRUE(host.has_value()) << host.error().message();
        host_.emplace(std::move(*host));
        editor_display_ = XOpenDisplay(nullptr);
        ASSERT_NE(editor_display_, nullptr);
        // A reparenting manager's frame between the host and its child changes nothing: the walk goes up.
        editor_ = XCreateSimpleWindow(editor_display_, host_window(), 10, 40, 400, 260, 0, 0, 0);
        // Makes sure the child window exists on the server before the other connection goes on.
        XSync(editor_display_, False);
        set_active(host_window());
        // Without a source window and with the root as destination, the coordinates are absolute.
        // The move test expects this 123, 77 in its request.
        XWarpPointer(wm_, None, root_, 0, 0, 0, 0, 123, 77);
        XSync(wm_, False);
        // Drops the events that the setup itself caused, so that a test starts with an empty
        // queue.
        drain();
    }
    // SetUp can stop at a failed ASSERT, so each connection may still be null. Closing the
    // editor's connection first destroys its child window while the host around it still exists.
    void TearDown() override {
        if (editor_display_ != nullptr) XCloseDisplay(editor_display_);
        host_.reset();
        if (wm_ != nullptr) XCloseDisplay(wm_);
    }

    Window host_window() const { return static_cast<Window>(host_->id()); }
    NativeWindow editor() const { return {editor_display_, editor_, true}; }
    // False creates the atom if it is not known yet. Atoms are numbered per server, so one
    // interned here equals the same name interned over the editor's connection.
    Atom atom(const char* name) const { return XInternAtom(wm_, name, False); }

    void set_active(Window window) {
        // Xlib takes format 32 data as an array of C longs, even where a long has 64 bits. Window
        // is an unsigned long, so its address can be passed directly.
        XChangeProperty(wm_, root_, atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&window), 1);
        XSync(wm_, False);
    }
    void set_pid(Window window, long pid) {
        // The pid travels as a long for the same reason; passing the address of a pid_t would make
        // Xlib read beyond it.
        XChangeProperty(wm_, window, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XSync(wm_, False);
    }
    std::optional<long> pid_of(Window window) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Asks for one item of type CARDINAL. A missing property or one of another type leaves the
        // count at 0, which becomes nullopt below.
        XGetWindowProperty(wm_, window, atom("_NET_WM_PID"), 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data);
        std::optional<long> pid;
        if (data != nullptr && count == 1) pid = *reinterpret_cast<long*>(data);
        // Xlib allocated the buffer, so it is released with XFree, whether or not its content was
        // used.
        if (data != nullptr) XFree(data);
        return pid;
    }
    void drain() {
        // Takes only what has arrived and does not wait for more; callers sync first so that
        // earlier events are already here.
        while (XPending(wm_) > 0) {
            XEvent e;
            XNextEvent(wm_, &e);
        }
    }
    // The next client message sent to the root; none when nothing arrives
    // (a guard against a hung test, not a measured time).
    std::optional<Request> next_request() {
        for (;;) {
            // Xlib's own queue is emptied before polling: events it has already read no longer
            // make the socket readable, and poll would wait for nothing. Other event types, such
            // as window notifications, are skipped.
            while (XPending(wm_) > 0) {
                XEvent e;
                XNextEvent(wm_, &e);
                if (e.type != ClientMessage) continue;
                Request r;
                r.type = e.xclient.message_type;
                r.window = e.xclient.window;
                for (int i = 0; i < 5; ++i) r.data[i] = e.xclient.data.l[i];
                return r;
            }
            pollfd fd{ConnectionNumber(wm_), POLLIN, 0};
            // The limit of 5000 ms starts anew after each wake-up. A timeout and a poll error both
            // end as nullopt.
            if (::poll(&fd, 1, 5000) <= 0) return std::nullopt;
        }
    }
    // Whether the editor's connection sent nothing before a marker it sends now.
    bool nothing_sent() {
        // The server handles one connection's requests in order, so anything sent earlier over
        // editor_display_ arrives before the marker. If the marker is the first client message
        // read, nothing was sent. When the answer is false, the earlier request has been consumed
        // and the marker stays queued.
        XEvent marker{};
        marker.xclient.type = ClientMessage;
        marker.xclient.window = root_;
        marker.xclient.message_type = XInternAtom(editor_display_, "HANDOVER_TEST_MARKER", False);
        marker.xclient.format = 32;
        // An event sent with this mask goes to the clients that selected it on the root, which
        // here is wm_.
        XSendEvent(editor_display_, root_, False, SubstructureRedirectMask, &marker);
        XSync(editor_display_, False);
        const auto first = next_request();
        return first && first->type == atom("HANDOVER_TEST_MARKER");
    }

    Display* wm_ = nullptr;
    Window root_ = 0;
    std::optional<x11::TopLevelWindow> host_;
    Display* editor_display_ = nullptr;
    Window editor_ = 0;
};

TEST_F(ChildWindowHandOver, TheHostWindowIsThisProcesss) {
    // The hand-over depends on this property: the refusal cases below show that a host with a
    // different pid or none gets no request.
    EXPECT_EQ(pid_of(host_window()), static_cast<long>(::getpid()));
}

TEST_F(ChildWindowHandOver, ATitleBarDragMovesTheHostsWindow) {
    ASSERT_TRUE(begin_window_move(editor()));
    const auto r = next_request();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->type, atom("_NET_WM_MOVERESIZE"));
    // The call was given the child, yet the request names the top-level window around it.
    EXPECT_EQ(r->window, host_window());
    EXPECT_EQ(r->data[0], 123);  // the pointer's root position
    EXPECT_EQ(r->data[1], 77);
    EXPECT_EQ(r->data[2], detail::kMoveresizeMove);
    EXPECT_EQ(r->data[3], Button1);
    // The source indication; 1 stands for a normal application.
    EXPECT_EQ(r->data[4], 1);
    EXPECT_TRUE(nothing_sent());  // exactly one request
}

TEST_F(ChildWindowHandOver, AnEdgeResizeSendsItsDirection) {
    struct Case {
        ResizeDirection direction;
        long code;
    };
    for (const Case& c : {Case{ResizeDirection::SouthEast, 4}, Case{ResizeDirection::North, 1},
                          Case{ResizeDirection::West, 7}}) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(begin_window_resize(editor(), c.direction));
        // Takes this case's message off the queue, so the next case reads its own.
        const auto r = next_request();
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->type, atom("_NET_WM_MOVERESIZE"));
        EXPECT_EQ(r->window, host_window());
        EXPECT_EQ(r->data[2], c.code);
    }
}

TEST_F(ChildWindowHandOver, NothingIsSentForAWindowThatIsNotTheHostOrNotOurs) {
    // Carries this process's pid but is a sibling of the host, not an ancestor of the editor. When
    // it is active, the pid alone must not be enough.
    const Window stranger = XCreateSimpleWindow(wm_, root_, 0, 0, 50, 50, 0, 0, 0);
    set_pid(stranger, ::getpid());
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"another process's host", [&] { set_pid(host_window(), ::getpid() + 1); }},
        {"another window active", [&] { set_active(stranger); }},
        {"no active window", [&] {
             XDeleteProperty(wm_, root_, atom("_NET_ACTIVE_WINDOW"));
             XSync(wm_, False);
         }},
        {"an active window that no longer exists", [&] { set_active(static_cast<Window>(0x3FFFFFE)); }},
        {"a host without a pid", [&] {
             XDeleteProperty(wm_, host_window(), atom("_NET_WM_PID"));
             XSync(wm_, False);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the working state first, so each case spoils just one condition and inherits
        // nothing from the case before.
        set_active(host_window());
        set_pid(host_window(), ::getpid());
        c.arrange();
        EXPECT_FALSE(begin_window_move(editor()));
        EXPECT_FALSE(begin_window_resize(editor(), ResizeDirection::SouthEast));
        // One marker covers both calls above, the move and the resize.
        EXPECT_TRUE(nothing_sent());
    }
    XDestroyWindow(wm_, stranger);
}

TEST_F(ChildWindowHandOver, ATopLevelWindowStillNeedsTheFocus) {
    // Not embedded: the editor's own window would be moved, and only while it holds the focus.
    EXPECT_FALSE(begin_window_move({editor_display_, editor_, false}));
    EXPECT_TRUE(nothing_sent());
}

}  // namespace
}  // namespace platform
