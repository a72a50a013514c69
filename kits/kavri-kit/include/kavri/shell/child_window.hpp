#pragma once
// The plug-in editor's native child window inside a host's X11 window: it
// turns the window's input into the kit's events for each frame, shows the
// frames the CPU renderer drew, and ticks the editor through the host's
// IRunLoop (the connection's descriptor and a repaint timer).
//
// [owner-thread]: the thread that opened the window (the host's UI thread)
// makes every call, unless a function says otherwise.
//
// Sections: errors; the window; frame input; frames and the timer.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "kavri/input_event.hpp"
#include "platform/native_window.hpp"
#include "vst3/view.h"

namespace kavri {

class KitContext;
struct ChildWindowShared;

// ---- errors ----
struct ChildWindowError {
    enum class Kind : std::uint8_t {
        WrongThread,            // called on another thread than the owner
        ForeignParent,          // the parent id is 0 or no window of the X server
        InvalidSize,            // a side above 8192 or more than 16,777,216 pixels
        InvalidScale,           // not a usable content scale
        FrameSizeMismatch,      // a frame's pixel count is not width x height
        WindowGone,             // the window was destroyed
        FrameAllocationFailed,  // no memory for the frame's copy
        Message,                // `text`: a failed call ("XCreateWindow: 3") or a fixed text
    };
    Kind kind = Kind::Message;
    std::uint64_t expected_pixels = 0;  // FrameSizeMismatch
    std::uint64_t given_pixels = 0;
    std::string text;                   // Message

    static ChildWindowError of(Kind kind) { return {kind, 0, 0, {}}; }
    static ChildWindowError message_of(std::string text) { return {Kind::Message, 0, 0, std::move(text)}; }
    // The case's fixed text; Message gives `text`, FrameSizeMismatch adds both counts.
    std::string message() const;
    friend bool operator==(const ChildWindowError&, const ChildWindowError&) = default;
};

// The fixed text of a case (Message: empty).
const char* child_window_error_text(ChildWindowError::Kind kind);

inline constexpr const char* kClassIdentitiesExhausted = "Native child class identities exhausted";
inline constexpr const char* kInvalidChildTimerPeriod = "Invalid child timer period";

// ---- the window ----
inline constexpr std::uint32_t kMaxChildSide = 8192;
inline constexpr std::uint64_t kMaxChildPixels = 16'777'216;

struct ChildSize {
    std::uint32_t width = 0;  // physical pixels
    std::uint32_t height = 0;
    friend bool operator==(const ChildSize&, const ChildSize&) = default;
};

class NativeChildWindow;
// Closes the window: what dropping the handle does (the handle is empty
// afterwards). Off the owner thread the owner is asked to close it.
void close_child_window(NativeChildWindow& window);

// The handle the editor shell owns; dropping it closes the window (on
// another thread than the owner it asks the owner to close it).
class NativeChildWindow {
public:
    NativeChildWindow(std::shared_ptr<ChildWindowShared> shared, std::thread::id owner);
    NativeChildWindow(NativeChildWindow&& other) noexcept = default;
    NativeChildWindow& operator=(NativeChildWindow&& other) noexcept;
    NativeChildWindow(const NativeChildWindow&) = delete;
    NativeChildWindow& operator=(const NativeChildWindow&) = delete;
    ~NativeChildWindow();

    const std::shared_ptr<ChildWindowShared>& shared() const { return shared_; }
    std::thread::id owner() const { return owner_; }

private:
    friend void close_child_window(NativeChildWindow& window);
    std::shared_ptr<ChildWindowShared> shared_;
    std::thread::id owner_;
};

// Opens a child of `width` x `height` pixels (a zero side gives 1, the
// stored size keeps the 0) inside the X11 window `parent` and registers its
// connection with `run_loop`, which serves it on this thread. Errors:
// InvalidSize (before anything is created), ForeignParent, Message
// (a failed call, "registerEventHandler: code", kClassIdentitiesExhausted).
[[nodiscard]] std::expected<NativeChildWindow, ChildWindowError> open_child_window(std::uint64_t parent,
                                                                                   std::uint32_t width,
                                                                                   std::uint32_t height,
                                                                                   Vst3IRunLoop* run_loop);

// [any-thread] The stored size; still answers after the window is gone.
ChildSize child_window_size(const NativeChildWindow& window);

// Resizes the window; a failure leaves the stored size as it was. Errors:
// those of check_window_thread, InvalidSize, Message ("XResizeWindow: code").
[[nodiscard]] std::expected<void, ChildWindowError> resize_child_window(NativeChildWindow& window, std::uint32_t width,
                                                                        std::uint32_t height);

// The window's X11 id, or WrongThread off the owner thread, or WindowGone.
[[nodiscard]] std::expected<std::uint64_t, ChildWindowError> check_window_thread(const NativeChildWindow& window);

// ---- frame input ----
// One frame's input: the events since the last frame with positions in
// points (wheel deltas in lines), and the window as the toolkit sees it.
struct ChildFrameInput {
    std::vector<InputEvent> events;
    float width_points = 0.0f;
    float height_points = 0.0f;
    float pixels_per_point = 1.0f;
    double time_seconds = 0.0;  // since the window was opened
    Modifiers modifiers = Modifiers::None;
    bool focused = false;
    platform::NativeWindow native_window;  // the child's connection and id
};

// Takes the queued events for one frame at content `scale` (physical pixels
// per point). Errors: those of check_window_thread, InvalidScale (not a
// positive finite number, or one that makes the size or the coordinate
// range infinite); the events then stay queued.
[[nodiscard]] std::expected<ChildFrameInput, ChildWindowError> take_child_frame_input(NativeChildWindow& window,
                                                                                      float scale);

// [UI thread of `kit`] Pushes the input's events into the kit's event list,
// sets ImGui's display size and framebuffer scale and the kit's native
// window, and begins the kit's pass at the input's time.
void begin_child_frame(KitContext& kit, ChildFrameInput input);

// ---- frames and the timer ----
// A presented frame: width x height values, B, G, R, X in memory (blue in the
// lowest byte), rows top to bottom without padding. Never changed once published.
struct PresentedFrame {
    std::vector<std::uint32_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Stores a copy of the frame as the window's latest and copies it onto the
// window. `pixels` must hold width x height values of the size
// child_window_size reports now. A frame of the last one's size goes into
// that one's buffer, when nothing else holds it, and only its parts that
// changed (runs of 64 x 64 tiles) are copied and sent to the window.
// `changed_tiles`, when it holds one value per tile (row by row), marks with
// zero the tiles the caller knows unchanged since its last frame, which are
// then not compared. Errors: those of check_window_thread, InvalidSize,
// FrameSizeMismatch, FrameAllocationFailed (the previous frame stays),
// Message (the copy onto the window failed; the frame is kept).
[[nodiscard]] std::expected<void, ChildWindowError> present_child_frame(
    NativeChildWindow& window, std::span<const std::uint32_t> pixels, std::span<const std::uint8_t> changed_tiles = {});

// Registers the window's timer with the host's run loop at a period of 1 to
// 60,000 ms (seconds x 1000 + nanoseconds / 1,000,000, rounded down), to call
// `wake` on every tick on the owner thread; starting again replaces the
// period and the callback. While the window is not viewable (the host hid
// or unmapped its window) the timer is held: unregistered, and registered
// again when the window shows. `wake` may present, take input, restart or
// stop the timer, or close the window. Errors: those of check_window_thread,
// Message (kInvalidChildTimerPeriod, "registerTimer: code"); a running
// timer then stays as it was.
[[nodiscard]] std::expected<void, ChildWindowError> start_child_timer(NativeChildWindow& window,
                                                                      std::uint64_t seconds,
                                                                      std::uint32_t nanoseconds,
                                                                      std::function<void()> wake);

// Unregisters the timer and drops its callback. Errors: those of check_window_thread.
[[nodiscard]] std::expected<void, ChildWindowError> stop_child_timer(NativeChildWindow& window);

}  // namespace kavri
