/*
 * Runs an editor inside a child window, with a timer that calls back into the frame code. Timer
 * ticks, view events and the close share one runtime guarded by the editor's lock. The drawing
 * field names the thread inside a frame, so a call that comes back from that frame is recognised
 * before it locks again. Once the runtime is reset, later ticks and events do nothing.
 */
#include "sorvint/shell/editor/child_editor.hpp"

#include <span>

#include "kavri/kit_context.hpp"

namespace sorvint {

namespace {

// 16 ms between ticks, about 62 a second; a tick draws only if frame_due agrees.
constexpr std::uint32_t kTickNanoseconds = 16'000'000;

// Closes the app and drops the frame state; the caller holds the lock.
void finish_close(ChildEditorRuntime& editor) noexcept {
    if (!editor.runtime) return;
    // The caller chain is noexcept, so a throwing close is swallowed and the runtime is still
    // destroyed.
    try {
        editor.runtime->close();
    } catch (...) {
    }
    editor.runtime.reset();
}

}  // namespace

void run_child_frame(ChildEditorRuntime& editor) {
    // A tick that finds the lock taken gives up its turn instead of blocking the timer's thread; a
    // later tick picks up the work.
    std::unique_lock lock(editor.lock, std::try_to_lock);
    if (!lock.owns_lock() || !editor.runtime) return;
    EditorRuntime& runtime = *editor.runtime;
    auto input = kavri::take_child_frame_input(editor.window, runtime.scale());
    if (!input) return;
    const kavri::ChildSize size = kavri::child_window_size(editor.window);
    // The window's real size is read before the due check, so the runtime follows it even on ticks
    // that draw nothing.
    runtime.set_size({size.width, size.height});
    if (!runtime.frame_due(!input->events.empty(), false)) return;
    editor.drawing = std::this_thread::get_id();
    const bool drawn = runtime.draw([&](kavri::KitContext& kit, double now) {
        input->time_seconds = now;
        input->focused = runtime.focused();
        kavri::begin_child_frame(kit, std::move(*input));
    });
    editor.drawing = std::thread::id{};
    // A close asked for during draw had to wait until draw left the stack. The return matters too:
    // after finish_close the runtime reference dangles.
    if (editor.close_pending) {
        finish_close(editor);
        return;
    }
    if (drawn) {
        (void)kavri::present_child_frame(editor.window, std::span<const std::uint32_t>(runtime.pixels()),
                                         runtime.take_changed_tiles());
    }
}

void child_timer_tick(const std::weak_ptr<ChildEditorRuntime>& editor) {
    if (const auto alive = editor.lock()) {
        try {
            run_child_frame(*alive);
        } catch (...) {
            // A failed frame draws nothing; the next tick tries again.
        }
    }
}

std::shared_ptr<ChildEditorRuntime> open_child_editor(std::uint64_t parent, Vst3IRunLoop* run_loop,
                                                      std::unique_ptr<EditorRuntime> runtime) {
    const PixelSize size = runtime->size();
    auto window = kavri::open_child_window(parent, size.width, size.height, run_loop);
    if (!window) return nullptr;
    auto editor =
        std::shared_ptr<ChildEditorRuntime>(new ChildEditorRuntime{{}, std::move(*window), std::move(runtime)});
    // The window's timer gets a weak pointer, since a strong one would let the editor keep itself
    // alive through its own window.
    const std::weak_ptr<ChildEditorRuntime> weak = editor;
    if (!kavri::start_child_timer(editor->window, 0, kTickNanoseconds, [weak] { child_timer_tick(weak); })) {
        return nullptr;
    }
    return editor;
}

void apply_child_event(ChildEditorRuntime& editor, const ViewEvent& event) {
    if (editor.drawing.load() == std::this_thread::get_id()) return;  // from inside the frame: it is redrawn anyway
    std::lock_guard lock(editor.lock);
    if (!editor.runtime) return;
    EditorRuntime& runtime = *editor.runtime;
    if (const auto* resize = std::get_if<view_event::Resize>(&event)) {
        // The window and the runtime get the same fitted size, so the pixel buffer matches what
        // the window shows.
        const PixelSize size = fit_editor_size(resize->width, resize->height);
        (void)kavri::resize_child_window(editor.window, size.width, size.height);
        runtime.set_size(size);
    } else if (const auto* scale = std::get_if<view_event::Scale>(&event)) {
        runtime.set_scale(scale->factor);
    } else if (const auto* focus = std::get_if<view_event::Focus>(&event)) {
        runtime.set_focused(focus->focused);
    } else {
        // Other events change nothing here, so they skip the redraw.
        return;
    }
    runtime.redraw_now();
}

void close_child_editor(ChildEditorRuntime& editor) noexcept {
    if (editor.drawing.load() == std::this_thread::get_id()) {
        // Inside this thread's frame, which holds the lock: the tick finishes the close.
        (void)kavri::stop_child_timer(editor.window);
        editor.close_pending = true;
        return;
    }
    // Waits for a frame running on another thread, so the runtime is not destroyed under it. A
    // repeated close finds no runtime and returns.
    std::lock_guard lock(editor.lock);
    (void)kavri::stop_child_timer(editor.window);
    finish_close(editor);
}

}  // namespace sorvint
