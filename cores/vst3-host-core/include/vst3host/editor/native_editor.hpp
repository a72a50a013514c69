#pragma once
// A plug-in editor in a native top-level window of its own (on Linux an X11
// window, "X11EmbedWindowID"), owned by a dedicated thread that makes the
// window, attaches the view and runs the window's loop and the editor's run
// loop until the window closes.

#include <atomic>
#include <cstdint>
#include <expected>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "vst3host/editor/editor_view.hpp"

namespace vst3host {

inline constexpr std::string_view kNativeEditorThreadName = "vst3-host-editor-win32";
inline constexpr std::string_view kNativeEditorWindowClass = "QuelorVst3HostEditor";

struct NativeEditorRequest {
    SharedHostedProcessor processor;
    std::string title;  // UTF-8
    float content_scale = 1.0f;
};

// Kept by the opener while the window exists; dropping it closes the editor.
struct NativeEditorHandle {
    NativeEditorRequest request;
    std::shared_ptr<std::atomic<bool>> close_requested;
    // True from the request on; the thread clears it on every way out.
    std::shared_ptr<std::atomic<bool>> window_open;
    std::thread thread;

    NativeEditorHandle() = default;
    NativeEditorHandle(NativeEditorHandle&&) noexcept = default;
    NativeEditorHandle& operator=(NativeEditorHandle&&) noexcept;
    ~NativeEditorHandle();
};

// [UI-thread, without the processor's lock, which the thread takes] Starts
// the editor thread and waits until it reports whether the view attached.
// Errors: those the thread reports (see run_native_editor_thread); kind 49
// "editor thread exited before attaching", or with the system's text when
// the thread cannot start.
[[nodiscard]] std::expected<NativeEditorHandle, Vst3HostError> open_native_editor(NativeEditorRequest request);

// [UI-thread] Asks the window to close and joins its thread: returns after
// the teardown (at most one 16 ms loop pass later). Nothing for a handle
// already closed.
void close_native_editor(NativeEditorHandle& handle);

// [editor-thread] The thread's body: creates the view under the processor's
// lock, checks "X11EmbedWindowID", sets the content scale (clamped to
// 0.5..4), sizes the client area from getSize (320..3840 x 200..2160, else
// 960 x 600), opens the window and attaches the view, reporting the result
// on `attach_result`; then loops until the window closes or `close_requested`.
// Reported errors: kind 49 "plugin does not provide a native editor view",
// "plugin view does not support X11EmbedWindowID", "could not create X11
// host window"; kind 7 "IPlugView::attached" with the plug-in's result.
void run_native_editor_thread(NativeEditorRequest request, std::shared_ptr<std::atomic<bool>> close_requested,
                              std::shared_ptr<std::atomic<bool>> window_open,
                              std::promise<std::expected<void, Vst3HostError>> attach_result);

}  // namespace vst3host
