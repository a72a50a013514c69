#pragma once
// A top-level X11 window on a display connection of its own: the native
// window of a hosted plug-in editor. The connection is opened, used and
// closed on one thread (the editor's), so that it never meets another
// thread's Xlib calls.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "platform/io_error.hpp"

namespace platform::x11 {

struct WindowSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

struct TopLevelOptions {
    std::string title;       // UTF-8
    std::string class_name;  // WM_CLASS class part
    WindowSize client;       // sides raised to at least 1
};

// What one pass over the window's queued events saw.
struct WindowEvents {
    bool close_requested = false;  // the close button (WM_DELETE_WINDOW)
    bool destroyed = false;        // the window is gone
};

class TopLevelWindow {
public:
    // [owner-thread] Opens the default display ($DISPLAY) on a new
    // connection and creates an unmapped window with the client size, title
    // (WM_NAME and _NET_WM_NAME), WM_CLASS, _NET_WM_PID, the arrow cursor
    // and the WM_DELETE_WINDOW protocol. Errors (IoError::Kind::Other): "could not
    // open the X display", "could not create the X window".
    [[nodiscard]] static std::expected<TopLevelWindow, IoError> open(const TopLevelOptions& options);

    TopLevelWindow(TopLevelWindow&&) noexcept;
    TopLevelWindow& operator=(TopLevelWindow&&) noexcept;
    ~TopLevelWindow();  // destroys the window and closes the connection

    // The X11 Window id, the parent handed to an embedded editor.
    std::uint64_t id() const;
    // The connection's descriptor, readable when events arrive.
    int connection_descriptor() const;

    // [owner-thread] Maps the window.
    void show();
    // [owner-thread] Unmaps it, as a host hides a closed editor's window.
    void hide();
    // [owner-thread] Asks for a client area of `size` (sides raised to at least 1).
    void resize_client(WindowSize size);
    // [owner-thread] The client size last configured by the server.
    WindowSize client_size() const;
    // [owner-thread] Handles every queued event without waiting.
    WindowEvents pump();

private:
    struct State;
    explicit TopLevelWindow(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace platform::x11
