#pragma once
// The editor in a child window of the host's X11 window: no thread of its
// own; the window's 16 ms timer on the host's run loop runs one frame per
// tick on the host's UI thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "kavri/shell/child_window.hpp"
#include "sorvint/shell/editor/editor_frame.hpp"
#include "sorvint/shell/editor/view_event.hpp"

namespace sorvint {

// [host-thread] The window and the editor's frame state, under one lock that
// view events wait for and ticks only try.
struct ChildEditorRuntime {
    std::mutex lock;
    kavri::NativeChildWindow window;
    std::unique_ptr<EditorRuntime> runtime;
    // Set while a tick draws: a close from inside that frame (a host that
    // answers an edit by removing the view) is finished when the frame ends.
    std::atomic<std::thread::id> drawing{};
    bool close_pending = false;
};

// One frame of the child window; nothing when the editor is busy, the window
// reports an error or nothing changed.
void run_child_frame(ChildEditorRuntime& editor);
// The timer's callback: a frame while the editor still exists.
void child_timer_tick(const std::weak_ptr<ChildEditorRuntime>& editor);

// Opens the child window in `parent` (an X11 window id) with its connection
// and timer on `run_loop`; none when the window or its timer is refused.
std::shared_ptr<ChildEditorRuntime> open_child_editor(std::uint64_t parent, Vst3IRunLoop* run_loop,
                                                      std::unique_ptr<EditorRuntime> runtime);

// Applies a view event to the window and the frame state.
void apply_child_event(ChildEditorRuntime& editor, const ViewEvent& event);

// Stops the timer and closes the app; the window goes with the last reference.
void close_child_editor(ChildEditorRuntime& editor) noexcept;

}  // namespace sorvint
