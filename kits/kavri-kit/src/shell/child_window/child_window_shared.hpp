#pragma once
// The child window's shared state between the editor's handle and the
// window's own event handling, the X11 half behind a small interface (a
// recording stand-in in the tests), and the input queue.
//
// Sections: the X11 half; the input queue; the shared state; the window's handling.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavri/shell/child_window.hpp"
#include "platform/module_file.hpp"
#include "platform/x11_child_window.hpp"

namespace kavri {

namespace detail {

// ---- the X11 half ----
using NativeFailure = platform::x11::ChildWindowFailure;
using NativeResult = std::expected<void, NativeFailure>;

class ChildNative {
public:
    virtual ~ChildNative() = default;
    virtual std::uint64_t id() const = 0;
    virtual void* display() const = 0;
    virtual int connection_descriptor() const = 0;
    virtual bool viewable() const = 0;  // at opening; ChildViewable events tell the changes
    virtual std::optional<platform::x11::ChildEvent> next_event() = 0;
    // `changed`: as platform::x11::ChildWindow::put_image.
    virtual NativeResult put_image(std::span<const std::uint32_t> pixels, std::uint32_t width, std::uint32_t height,
                                   std::optional<std::span<const platform::x11::PixelRect>> changed) = 0;
    virtual NativeResult fill_black() = 0;
    virtual NativeResult take_focus() = 0;
    virtual NativeResult resize(std::uint32_t width, std::uint32_t height) = 0;
    virtual void destroy() = 0;
};

struct ChildNativeSystem {
    std::function<std::expected<std::unique_ptr<ChildNative>, NativeFailure>(const platform::x11::ChildOpenOptions&)>
        open;
    // [any-thread] asks the owner's connection to close the window.
    std::function<bool(std::uint64_t window)> request_close;
};

// The product's: platform::x11::ChildWindow.
ChildNativeSystem x11_child_system();

// ---- the input queue ----
inline constexpr std::size_t kChildQueueBound = 512;
// Two presses of a button within this time and distance make a double click.
inline constexpr std::uint64_t kDoubleClickMs = 300;
inline constexpr float kDoubleClickPixels = 6.0f;

struct ChildInputQueue {
    std::vector<InputEvent> events;  // positions in physical pixels
    float pointer_x = 0.0f;
    float pointer_y = 0.0f;
    std::optional<std::uint16_t> pending_high_surrogate;
    std::array<bool, kPointerButtonCount> buttons_down{};
    Modifiers modifiers = Modifiers::None;
    bool focused = false;
    struct Press {
        PointerButton button = PointerButton::Primary;
        std::uint64_t time_ms = 0;
        float x = 0.0f;
        float y = 0.0f;
        std::uint8_t clicks = 0;
    };
    std::optional<Press> last_press;
};

// Makes room for `count` more events: past the bound the queue starts over
// (buttons released, pointer gone, focused false and, when focused, true).
void reserve_input_events(ChildInputQueue& queue, std::size_t count);
// Releases every button still down (primary, secondary, middle, extra 1,
// extra 2) and then pushes pointer gone; nothing when none was down.
// Answers whether any was.
bool release_all_buttons(ChildInputQueue& queue);
// A code point typed: non-scalars give U+FFFD, controls give nothing.
void push_code_point(ChildInputQueue& queue, char32_t code_point);
// The Windows form's UTF-16 units (WM_CHAR), paired into code points.
void push_utf16_unit(ChildInputQueue& queue, std::uint16_t unit);
// The window's UTF-8 text, one code point after the other (a pending
// high half is given up as U+FFFD first); broken bytes give U+FFFD.
void push_text(ChildInputQueue& queue, std::string_view utf8);
// The Windows form's wheel steps: the signed high word over 120, unrounded.
float wheel_steps(std::int16_t high_word);
// The logical key of an X keysym; none for keys the kit does not know.
std::optional<Key> map_key(std::uint32_t keysym);
// The kit's modifiers of an X modifier state.
Modifiers modifiers_of(std::uint32_t state);

// One input event of the window, as the queue keeps it.
void queue_key(ChildInputQueue& queue, const platform::x11::ChildKey& key, bool keyboard_enabled);
void queue_motion(ChildInputQueue& queue, float x, float y, std::uint32_t state);
void queue_button(ChildInputQueue& queue, const platform::x11::ChildButton& button);
void queue_pointer_gone(ChildInputQueue& queue);
void queue_focus(ChildInputQueue& queue, bool focused);

// ---- the shared state ----
// The window's identity: its WM_CLASS instance and the pin that keeps the
// module loaded while it exists. With keep_module set, the pin stays for the
// rest of the process (module code may still run when the last reference goes).
struct ChildWindowClass {
    platform::ModulePin pin;
    std::string name;
    std::atomic<bool> keep_module{false};
    ~ChildWindowClass();
};

// The next class identity of `counter` (first 1), or kClassIdentitiesExhausted.
std::expected<std::uint64_t, ChildWindowError> next_class_identity(std::atomic<std::uint64_t>& counter);
// "QuelorChild." + the address in lower-case hex + "." + the identity.
std::string child_class_name(const void* address, std::uint64_t identity);

struct ChildHandler;

}  // namespace detail

struct ChildWindowShared {
    ChildWindowShared() = default;
    ChildWindowShared(const ChildWindowShared&) = delete;
    ChildWindowShared& operator=(const ChildWindowShared&) = delete;
    ~ChildWindowShared();

    std::chrono::steady_clock::time_point created_at;
    std::shared_ptr<detail::ChildWindowClass> window_class;
    detail::ChildNativeSystem system;
    std::unique_ptr<detail::ChildNative> native;  // [owner] null once the window is gone
    std::atomic<std::uint64_t> window{0};          // its id; 0 once gone
    std::atomic<std::uint64_t> dispatch_depth{0};  // event or timer calls in progress

    std::mutex frame_lock;
    // Never changed while another holder shares it (painting does, inside a
    // paint only): a present writes into it only when the slot holds it alone.
    std::shared_ptr<PresentedFrame> latest_frame;
    std::mutex input_lock;
    detail::ChildInputQueue input;
    std::mutex wake_lock;
    std::shared_ptr<const std::function<void()>> wake;
    mutable std::mutex size_lock;
    ChildSize size;

    bool zero_size_hold = false;   // [owner] a zero side was asked for: configure reports are ignored
    bool keyboard_enabled = true;  // nothing clears it
    bool viewable = true;          // [owner] the window and its ancestors are mapped

    // The host link, [owner]: the run loop (referenced), the registered
    // handlers (referenced), the started timer's period and whether the
    // timer is registered: a started timer is held (unregistered) while the
    // window is not viewable, so that nothing of it runs.
    Vst3IRunLoop* run_loop = nullptr;
    detail::ChildHandler* event_handler = nullptr;
    detail::ChildHandler* timer_handler = nullptr;
    std::optional<std::uint64_t> timer_period_ms;
    bool timer_registered = false;
    // The window's own reference, from opening until the window is gone.
    std::shared_ptr<ChildWindowShared> window_reference;
};

namespace detail {

// ---- the window's handling ----
// [owner] Opens on `system` (the tests' stand-in, or x11_child_system()).
std::expected<NativeChildWindow, ChildWindowError> open_child_window_on(const ChildNativeSystem& system,
                                                                        std::uint64_t parent, std::uint32_t width,
                                                                        std::uint32_t height, Vst3IRunLoop* run_loop);
// [owner] Handles every event the window has queued, as the host's
// descriptor callback does; the timer's tick does it first too.
void dispatch_child_events(const std::shared_ptr<ChildWindowShared>& shared);
// [owner] One event of the window.
void handle_child_event(ChildWindowShared& shared, const platform::x11::ChildEvent& event);
// [owner] Destroys the window and lets go of the host: what a close request,
// the window's destruction and closing on the owner thread all end in.
void window_gone(ChildWindowShared& shared, bool destroy);
// [owner] Copies the latest frame onto the window, or black before the first.
void paint_child_window(ChildWindowShared& shared);
// [owner] The window became viewable or stopped being so: a started timer
// is registered again or held.
void set_child_viewable(ChildWindowShared& shared, bool viewable);
// [owner] One timer tick: the window's events, then the wake callback.
void tick_child_timer(const std::shared_ptr<ChildWindowShared>& shared);
// The "call: code" error of a failed call of the X11 half.
ChildWindowError call_failed(const NativeFailure& failure);
// Logs the first failure caught at the host boundary.
void log_caught_failure(const char* where) noexcept;

}  // namespace detail
}  // namespace kavri
