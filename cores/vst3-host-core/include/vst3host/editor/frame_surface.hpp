#pragma once
// FrameSurfaceState: what the host shares with a plug-in editor attached to
// the private frame surface, and the four callbacks of its descriptor.
// The plug-in's editor thread calls the callbacks; the host's UI thread
// uses the state through the embedded-editor operations.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "vst3/frame_surface.h"

namespace vst3host {

inline constexpr std::uint32_t kMaxSurfaceSide = 8192;
inline constexpr std::size_t kInputQueueLimit = 256;
inline constexpr std::size_t kInputQueueReserve = 64;
inline constexpr std::uint32_t kMaxInputWaitMs = 100;
inline constexpr std::uint32_t kDefaultPreferredWidth = 980;
inline constexpr std::uint32_t kDefaultPreferredHeight = 620;

// Asks the hosting window to redraw; called from any thread, does nothing else.
using RedrawWaker = std::function<void()>;

struct SurfaceFrame {
    std::vector<std::uint8_t> pixels;  // RGBA, straight alpha, rows top to bottom
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct LogicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

class FrameSurfaceState {
public:
    explicit FrameSurfaceState(RedrawWaker waker);

    // [any-thread] Calls the redraw waker (a fault inside it is dropped).
    void wake_redraw() noexcept;

    // Frame slot. [editor-thread] store; [UI-thread] take.
    void store_frame(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height);
    // The frame when its serial differs from `last_serial`, which then
    // becomes its serial; nothing for an empty or unchanged frame.
    std::optional<SurfaceFrame> take_frame(std::uint64_t& last_serial);

    // Input slot. [UI-thread] Queues `event` (see the queue rules in the
    // source), sets wake and wakes one waiter.
    void push_input(const FrameSurfaceInputEvent& event);
    // [UI-thread] Sets wake and wakes one waiter.
    void wake_input();
    // [any-thread] Sets wake and closed and wakes every waiter.
    void close_input();
    // [editor-thread] Moves up to `capacity` events, oldest first.
    std::uint32_t poll_input(FrameSurfaceInputEvent* events, std::uint32_t capacity);
    // [editor-thread] See wait_input.
    bool wait_input(std::uint32_t timeout_ms);

    // Preferred logical size, kDefaultPreferred* until set.
    void set_preferred_size(LogicalSize size);
    LogicalSize preferred_size();

    // The cursor the plug-in asked for, as given.
    void set_cursor(std::uint32_t value) { cursor_.store(value, std::memory_order_relaxed); }
    std::uint32_t cursor() const { return cursor_.load(std::memory_order_relaxed); }

private:
    struct FrameSlot {
        SurfaceFrame frame;
        std::uint64_t serial = 0;
    };
    struct InputSlot {
        std::vector<FrameSurfaceInputEvent> queue;
        bool wake = false;
        bool closed = false;
    };

    const RedrawWaker waker_;
    std::mutex frame_mutex_;
    FrameSlot frame_slot_;
    std::mutex input_mutex_;
    std::condition_variable input_changed_;
    InputSlot input_slot_;
    std::mutex size_mutex_;
    LogicalSize preferred_{kDefaultPreferredWidth, kDefaultPreferredHeight};
    std::atomic<std::uint32_t> cursor_{0};
};

// The descriptor's callbacks; `context` is a FrameSurfaceState. Each is
// guarded: a null context, bad arguments or a fault give the neutral result.
// [editor-thread] Ignored for null pixels or a side of 0 or above 8192;
// otherwise copies the frame and calls the redraw waker.
void submit_frame(void* context, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height) noexcept;
// [editor-thread] 0 for a null buffer or capacity 0.
std::uint32_t poll_input(void* context, FrameSurfaceInputEvent* events, std::uint32_t capacity) noexcept;
// [editor-thread] 1 at once when closed, woken or events are queued; else
// waits at most min(timeout_ms, 100) ms and answers whether one of those
// came. Clears wake.
std::uint8_t wait_input(void* context, std::uint32_t timeout_ms) noexcept;
// [editor-thread] Stores the cursor value as given.
void set_cursor(void* context, std::uint32_t value) noexcept;

// version 1, size 48, `state` as context and the four callbacks above.
FrameSurfaceDescriptor frame_surface_descriptor(FrameSurfaceState& state);

}  // namespace vst3host
