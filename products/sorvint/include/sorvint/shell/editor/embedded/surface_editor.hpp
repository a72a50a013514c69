#pragma once
// The editor on a host's frame surface: a thread of its own that polls the
// host's input, draws when something changed, presents straight-alpha RGBA
// frames, names the cursor and sleeps in the host's wait. It calls the
// descriptor only between its start and the return of its close.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "kavri/input_event.hpp"
#include "kavri/ui_language.hpp"
#include "sorvint/shell/editor/editor_frame.hpp"
#include "sorvint/shell/editor/view_event.hpp"
#include "vst3/frame_surface.h"

namespace sorvint {

inline constexpr std::size_t kViewEventCapacity = 8;
inline constexpr std::uint32_t kSurfacePollCapacity = 64;

// The bounded channel from the view to the editor thread.
class ViewEventChannel {
public:
    // [host-thread] Waits while 8 events are queued; false once closed.
    bool send(ViewEvent event);
    // [editor-thread] The oldest event without waiting; none when empty.
    std::optional<ViewEvent> try_receive();
    // Ends the channel for both sides; a waiting sender returns.
    void close();
    bool closed() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable room_;
    std::deque<ViewEvent> events_;
    bool closed_ = false;
};

// [editor-thread] The editor thread's view of the surface.
struct SurfaceInputState {
    FrameSurfaceDescriptor descriptor{};
    std::optional<std::uint32_t> cursor_sent;
    std::optional<bool> host_dark;  // arrived in the last poll
    std::optional<kavri::UiLanguage> host_language;
    kavri::Modifiers modifiers = kavri::Modifiers::None;  // carried between polls
};

// Up to 64 events from the host's poll_input into `events`; how many.
std::uint32_t surface_poll_events(const FrameSurfaceDescriptor& descriptor,
                                  std::span<FrameSurfaceInputEvent, kSurfacePollCapacity> events);
// One poll turned into kit events; host values are left in `state`.
std::vector<kavri::InputEvent> poll_surface_input(SurfaceInputState& state);
// Sends the cursor code of `role` when it differs from the last one sent.
void update_surface_cursor(SurfaceInputState& state, kavri::CursorRole role);
// Presents `pixels` when width x height is at least 1 and within them.
void surface_present(const FrameSurfaceDescriptor& descriptor, std::span<const std::uint32_t> pixels,
                     std::uint32_t width, std::uint32_t height);
// The host's wait, 1..100 ms; its answer is not used.
void surface_wait(const FrameSurfaceDescriptor& descriptor, std::uint32_t milliseconds);

// Premultiplied R, G, B, A pixels in place as straight alpha.
void unpremultiply_pixels(std::span<std::uint32_t> pixels) noexcept;

struct SurfaceEditorStart {
    FrameSurfaceDescriptor descriptor{};
    std::unique_ptr<EditorRuntime> runtime;
    std::shared_ptr<ViewEventChannel> channel;
    std::shared_ptr<std::atomic<bool>> stop;
};

// The editor thread's body: runs until the stop flag, a Close or the
// channel's end, then closes the app and discards the runtime.
void editor_thread_main(SurfaceEditorStart start) noexcept;

// The running editor of a frame-surface attach.
struct SurfaceEditor {
    std::shared_ptr<ViewEventChannel> channel;
    std::shared_ptr<std::atomic<bool>> stop;
    std::thread thread;
};

// [host-thread] Starts the thread "sorvint-editor-N" (OS name "sorvint-ed-N")
// for `runtime`; none when the thread cannot start.
std::optional<SurfaceEditor> start_surface_thread(const FrameSurfaceDescriptor& descriptor,
                                                  std::unique_ptr<EditorRuntime> runtime, std::uint64_t number);

// [host-thread] Stops the thread and waits for it to end.
void close_surface_editor(SurfaceEditor& editor) noexcept;

}  // namespace sorvint
