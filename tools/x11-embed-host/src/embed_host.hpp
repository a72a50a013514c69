#pragma once
// EmbedHost: the project's small X11 host of embedded editor windows: a
// top-level window whose id a child window takes as its parent, and the
// plug frame whose IRunLoop serves the child's descriptor and timers, all
// on the thread that made it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/x11_window.hpp"
#include "vst3host/com/plug_frame.hpp"

namespace embed_host {

class EmbedHost {
public:
    // [host thread] Opens the window (unmapped) at `client` and the frame.
    // Errors: the window's, or "could not create the plug frame".
    [[nodiscard]] static std::expected<std::unique_ptr<EmbedHost>, std::string> open(
        const std::string& title, platform::x11::WindowSize client);
    ~EmbedHost();  // closes the frame (every handler released), then the window

    std::uint64_t window_id() const;  // 0 once the window is destroyed
    Vst3IRunLoop* run_loop() { return frame_->run_loop(); }
    Vst3IPlugFrame* plug_frame() { return frame_->plug_frame(); }
    platform::x11::WindowSize client_size() const;

    void show();
    // Unmaps the window (a host hiding an editor it closed); show() maps it again.
    void hide();
    // Destroys the window (as a host closing its editor window does); the
    // run loop keeps serving.
    void destroy_window();

    // One pass: the window's events and the sizes asked for through the
    // frame, then the run loop's due timers and readable descriptors,
    // waiting at most `max_wait` for them.
    platform::x11::WindowEvents run_once(std::chrono::milliseconds max_wait);
    // The same pass for the windows of several hosts of one process, in one
    // wait (as a DAW's one GUI thread serves every editor); the events in
    // the order of `hosts`.
    static std::vector<platform::x11::WindowEvents> run_once(std::span<EmbedHost* const> hosts,
                                                             std::chrono::milliseconds max_wait);

private:
    // This host's window events and asked sizes; its connection into `watched`.
    platform::x11::WindowEvents pump(std::vector<int>& watched);

    struct ResizeRequests {
        std::mutex lock;
        std::vector<platform::x11::WindowSize> pending;
    };
    EmbedHost(platform::x11::TopLevelWindow window, vst3host::HostRef<vst3host::HostPlugFrame> frame,
              std::shared_ptr<ResizeRequests> resizes);

    std::optional<platform::x11::TopLevelWindow> window_;
    vst3host::HostRef<vst3host::HostPlugFrame> frame_;
    std::shared_ptr<ResizeRequests> resizes_;
};

}  // namespace embed_host
