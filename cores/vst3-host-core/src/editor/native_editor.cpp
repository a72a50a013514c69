/*
 * Hosts a plug-in's own editor in a top-level X11 window served by a dedicated thread.
 * open_native_editor starts that thread and blocks on a promise until the view is attached or has
 * failed, so the caller learns the outcome directly. The thread then alternates window events,
 * size notices, queued resize requests and the plug-in's timers and descriptors until it is told
 * to stop or the window goes. Two shared atomics link the sides: one asks the thread to stop, the
 * other tells waiters that teardown is over.
 */
#include "vst3host/editor/native_editor.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "vst3host/editor/run_loop_service.hpp"
#include "platform/threads.hpp"
#include "platform/x11_window.hpp"

namespace vst3host {

namespace {

constexpr std::chrono::milliseconds kLoopPeriod(16);
constexpr platform::x11::WindowSize kDefaultClient{960, 600};

using AttachResult = std::expected<void, Vst3HostError>;
using platform::x11::WindowSize;

// Sizes the plug-in asked for, posted from any thread and taken by the loop.
class ResizeChannel {
public:
    void post(WindowSize size) {
        std::lock_guard lock(mutex_);
        pending_.push_back(size);
    }
    std::vector<WindowSize> take() {
        std::lock_guard lock(mutex_);
        // Swapping the list out lets the loop resize the window with the lock released; a request
        // posted meanwhile waits for the next pass.
        return std::exchange(pending_, {});
    }

private:
    std::mutex mutex_;
    std::vector<WindowSize> pending_;
};

WindowSize initial_client_size(Vst3IPlugView* view) {
    Vst3ViewRect rect{0, 0, static_cast<std::int32_t>(kDefaultClient.width),
                      static_cast<std::int32_t>(kDefaultClient.height)};
    // A view that reports no size opens at 960 by 600. A reported extent of 100 by 5000 is brought
    // into range and opens at 320 by 2160.
    if (view->vtbl->get_size(view, &rect) != VST3_RESULT_OK) return kDefaultClient;
    return {std::clamp<std::uint32_t>(view_extent(rect.left, rect.right), 320, 3840),
            std::clamp<std::uint32_t>(view_extent(rect.top, rect.bottom), 200, 2160)};
}

// The loop of an attached editor, until the window closes or goes away or
// the opener asks.
void run_window_loop(platform::x11::TopLevelWindow& window, HostPlugFrame& frame, Vst3IPlugView* view,
                     ResizeChannel& resizes, const std::atomic<bool>& close_requested) {
    std::optional<WindowSize> last_sent;
    const int connection[] = {window.connection_descriptor()};
    while (!close_requested.load()) {
        const platform::x11::WindowEvents events = window.pump();
        if (events.close_requested || events.destroyed) return;
        const WindowSize client = window.client_size();
        // An empty last_sent differs from every size, so the first non-empty client size is sent
        // even if nothing changed; later passes send changes only.
        if (client.width > 0 && client.height > 0 && client != last_sent) {
            Vst3ViewRect rect{0, 0, static_cast<std::int32_t>(client.width), static_cast<std::int32_t>(client.height)};
            view->vtbl->on_size(view, &rect);
            last_sent = client;
        }
        for (const WindowSize size : resizes.take()) window.resize_client(size);
        // Waits at most 16 ms, which bounds how long an idle loop takes to notice close_requested.
        // Watching the X11 connection ends the wait early when window traffic arrives; the
        // returned list is not needed because pump runs on each pass.
        serve_run_loop(frame, connection, kLoopPeriod);
    }
}

// Clears the open flag on every way out of the thread, waking closers that wait on it.
struct WindowOpenFlag {
    std::atomic<bool>& open;
    ~WindowOpenFlag() {
        open.store(false);
        open.notify_all();
    }
};

}  // namespace

void run_native_editor_thread(NativeEditorRequest request, std::shared_ptr<std::atomic<bool>> close_requested,
                              std::shared_ptr<std::atomic<bool>> window_open,
                              std::promise<AttachResult> attach_result) {
    // Declared first so that it is destroyed after the other locals: waiters wake once the view,
    // frame and window are gone. The request parameter lives longer still, so its processor is
    // released after the flag is clear.
    const WindowOpenFlag clear_on_exit{*window_open};
    const auto fail = [&](Vst3HostError error) { attach_result.set_value(std::unexpected(std::move(error))); };

    auto editor_view = create_locked_editor_view(request.processor, "plugin does not provide a native editor view");
    if (!editor_view) return fail(editor_view.error());
    Vst3IPlugView* view = editor_view->view.get();
    if (!view_supports(view, VST3_PLATFORM_TYPE_X11_EMBED_WINDOW_ID)) {
        return fail(Vst3HostError::editor_unavailable("plugin view does not support X11EmbedWindowID"));
    }
    set_view_content_scale(view, clamp_scale(request.content_scale, 0.5f, 4.0f));
    const WindowSize client = initial_client_size(view);

    auto opened = platform::x11::TopLevelWindow::open({request.title, std::string(kNativeEditorWindowClass), client});
    if (!opened) return fail(Vst3HostError::editor_unavailable("could not create X11 host window"));
    std::optional<platform::x11::TopLevelWindow> window(std::move(*opened));

    // The frame's callback owns a share of the channel, so a frame that outlives this function can
    // still post without touching freed memory.
    auto resizes = std::make_shared<ResizeChannel>();
    HostRef<HostPlugFrame> frame = new_plug_frame(
        [resizes](std::uint32_t width, std::uint32_t height) { resizes->post({width, height}); });
    if (!frame) return fail(Vst3HostError::abi_call_failed("HostPlugFrame::new", VST3_OUT_OF_MEMORY));
    // The frame goes in before attaching, so a plug-in that registers timers or asks for a size
    // while attaching already has it.
    view->vtbl->set_frame(view, frame->plug_frame());

    // The window id travels as the parent pointer's value.
    void* parent = reinterpret_cast<void*>(static_cast<std::uintptr_t>(window->id()));
    const vst3_tresult attached = view->vtbl->attached(view, parent, VST3_PLATFORM_TYPE_X11_EMBED_WINDOW_ID);
    if (attached != VST3_RESULT_OK) {
        close_plug_frame(*frame);
        view->vtbl->set_frame(view, nullptr);
        return fail(Vst3HostError::abi_call_failed("IPlugView::attached", attached));
    }
    window->show();
    attach_result.set_value({});

    run_window_loop(*window, *frame, view, *resizes, *close_requested);

    // Undoes the attachment before the window goes: the view must let go of its parent window
    // while that window still exists.
    close_plug_frame(*frame);
    view->vtbl->removed(view);
    view->vtbl->set_frame(view, nullptr);
    window.reset();
}

std::expected<NativeEditorHandle, Vst3HostError> open_native_editor(NativeEditorRequest request) {
    NativeEditorHandle handle;
    handle.close_requested = std::make_shared<std::atomic<bool>>(false);
    handle.window_open = std::make_shared<std::atomic<bool>>(true);
    std::promise<AttachResult> promise;
    std::future<AttachResult> reported = promise.get_future();
    try {
        // The request is captured by copy because the original moves into the handle below;
        // mutable lets the body move its copy and the promise onward.
        handle.thread = std::thread([request, close = handle.close_requested, open = handle.window_open,
                                     promise = std::move(promise)]() mutable {
            (void)platform::set_current_thread_name(kNativeEditorThreadName);
            try {
                run_native_editor_thread(std::move(request), close, open, std::move(promise));
            } catch (...) {
                // A fault in the editor's thread ends that editor, never the host.
            }
        });
    } catch (const std::system_error& error) {
        handle.window_open->store(false);
        return std::unexpected(Vst3HostError::editor_unavailable(error.code().message()));
    }
    // This text stands if the thread dies before reporting: destroying an unset promise makes
    // get() throw future_error, which leaves the result as it is.
    AttachResult result = std::unexpected(Vst3HostError::editor_unavailable("editor thread exited before attaching"));
    try {
        result = reported.get();
    } catch (const std::future_error&) {
        // the thread ended without reporting
    }
    if (!result) {
        handle.thread.join();
        return std::unexpected(result.error());
    }
    handle.request = std::move(request);
    // The hook holds the two flags and not the handle, so it stays valid when the handle is moved.
    set_editor_close_hook(handle.request.processor, [close = handle.close_requested, open = handle.window_open] {
        close->store(true);
        // The thread clears the flag after its teardown; it never waits on itself,
        // since the flag is clear before the thread can drop the processor.
        open->wait(true);
    });
    return handle;
}

void close_native_editor(NativeEditorHandle& handle) {
    // A moved-from or already closed handle stops here, before its possibly null close_requested
    // is read.
    if (!handle.thread.joinable()) return;
    handle.close_requested->store(true);
    handle.thread.join();
}

NativeEditorHandle& NativeEditorHandle::operator=(NativeEditorHandle&& other) noexcept {
    if (this != &other) {
        // The current editor is ended first, because assigning over a joinable std::thread
        // terminates the process.
        close_native_editor(*this);
        request = std::move(other.request);
        close_requested = std::move(other.close_requested);
        window_open = std::move(other.window_open);
        thread = std::move(other.thread);
    }
    return *this;
}

NativeEditorHandle::~NativeEditorHandle() { close_native_editor(*this); }

}  // namespace vst3host
