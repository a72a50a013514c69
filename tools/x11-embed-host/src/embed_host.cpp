/*
 * Pairs a top-level X11 window with a plug frame and drives both from the caller's loop. A size
 * asked for through the frame is only queued under a lock; the next pass takes the queue and
 * resizes the window. A pass first pumps every host's window, then makes one serve_run_loops call
 * over all the frames and the connections collected. The window can go before the host does: its
 * id and size then read as zero, while its frame is still served.
 */
#include "embed_host.hpp"

#include <utility>

#include "vst3host/editor/run_loop_service.hpp"

namespace embed_host {

EmbedHost::EmbedHost(platform::x11::TopLevelWindow window, vst3host::HostRef<vst3host::HostPlugFrame> frame,
                     std::shared_ptr<ResizeRequests> resizes)
    : window_(std::move(window)), frame_(std::move(frame)), resizes_(std::move(resizes)) {}

std::expected<std::unique_ptr<EmbedHost>, std::string> EmbedHost::open(const std::string& title,
                                                                        platform::x11::WindowSize client) {
    auto window = platform::x11::TopLevelWindow::open({title, "QuelorEmbedHost", client});
    if (!window) return std::unexpected(window.error().message());
    // Held by both the host and the frame's callback, so the queue outlives whichever lets go
    // first.
    auto resizes = std::make_shared<ResizeRequests>();
    auto frame = vst3host::new_plug_frame([resizes](std::uint32_t width, std::uint32_t height) {
        const std::lock_guard lock(resizes->lock);
        resizes->pending.push_back({width, height});
    });
    if (!frame) return std::unexpected(std::string("could not create the plug frame"));
    return std::unique_ptr<EmbedHost>(new EmbedHost(std::move(*window), std::move(frame), std::move(resizes)));
}

EmbedHost::~EmbedHost() {
    vst3host::close_plug_frame(*frame_);
    window_.reset();
}

std::uint64_t EmbedHost::window_id() const { return window_ ? window_->id() : 0; }

platform::x11::WindowSize EmbedHost::client_size() const {
    return window_ ? window_->client_size() : platform::x11::WindowSize{};
}

void EmbedHost::show() {
    if (window_) window_->show();
}

void EmbedHost::hide() {
    if (window_) window_->hide();
}

void EmbedHost::destroy_window() { window_.reset(); }

platform::x11::WindowEvents EmbedHost::pump(std::vector<int>& watched) {
    if (!window_) return {};
    const platform::x11::WindowEvents seen = window_->pump();
    std::vector<platform::x11::WindowSize> sizes;
    {
        const std::lock_guard lock(resizes_->lock);
        // Taking the whole queue at once keeps the resizing below outside the lock; a size asked
        // for meanwhile waits for the next pass.
        sizes = std::exchange(resizes_->pending, {});
    }
    for (const platform::x11::WindowSize size : sizes) window_->resize_client(size);
    watched.push_back(window_->connection_descriptor());
    return seen;
}

platform::x11::WindowEvents EmbedHost::run_once(std::chrono::milliseconds max_wait) {
    EmbedHost* const one[] = {this};
    return run_once(one, max_wait).front();
}

std::vector<platform::x11::WindowEvents> EmbedHost::run_once(std::span<EmbedHost* const> hosts,
                                                             std::chrono::milliseconds max_wait) {
    std::vector<platform::x11::WindowEvents> seen;
    std::vector<int> connections;
    std::vector<vst3host::HostPlugFrame*> frames;
    for (EmbedHost* host : hosts) {
        // A host without a window still adds an empty entry, so results stay aligned with `hosts`,
        // though it adds no connection.
        seen.push_back(host->pump(connections));
        frames.push_back(&*host->frame_);
    }
    vst3host::serve_run_loops(frames, connections, max_wait);
    return seen;
}

}  // namespace embed_host
