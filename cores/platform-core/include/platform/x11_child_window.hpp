#pragma once
// A child window inside another client's X11 window (a plug-in editor inside
// its host's window), on a display connection of its own: its input as
// neutral events, 32-bit frames copied onto it (MIT-SHM, else XPutImage),
// and every failing request reported as "call: code".
//
// [owner-thread]: the thread that opened the window makes every call but
// request_close; the connection is never used by two threads.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace platform::x11 {

struct ChildWindowFailure {
    enum class Kind : std::uint8_t {
        UnknownParent,  // the parent id is 0 or the server does not know it
        CallFailed,     // an Xlib call failed
    };
    Kind kind = Kind::CallFailed;
    std::string call;  // "XCreateWindow"
    int code = 0;      // the X error code recorded for the call (0 when it failed without one)

    // "call: code"
    std::string message() const;
};

struct ChildOpenOptions {
    std::uint64_t parent = 0;  // X11 Window id
    std::uint32_t width = 1;   // raised to at least 1
    std::uint32_t height = 1;
    std::string instance_name;  // WM_CLASS instance; the class is "QuelorChild"
    bool shared_memory = true;  // false: frames always go through plain XPutImage
};

// Input and window events, one per next_event call. Positions are window
// pixels; `state` is the X modifier and button mask before the event.
struct ChildKey {
    std::uint32_t keysym = 0;  // the unshifted keysym (keypad keys follow Num Lock)
    bool pressed = false;
    bool repeat = false;  // an auto-repeated press (its release is not reported)
    std::uint32_t state = 0;
};
struct ChildText {
    std::string utf8;  // what a press typed
};
struct ChildButton {
    std::uint32_t button = 0;  // 1 to 9
    bool pressed = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t state = 0;
    std::uint64_t time_ms = 0;  // server time
};
struct ChildMotion {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t state = 0;
};
enum class CrossingMode : std::uint8_t { Normal, Grab, Ungrab };
struct ChildEnter {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t state = 0;
    CrossingMode mode = CrossingMode::Normal;
};
struct ChildLeave {
    CrossingMode mode = CrossingMode::Normal;
};
struct ChildFocus {
    bool gained = false;
};
struct ChildConfigure {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
struct ChildExpose {};
struct ChildCloseRequest {};  // sent by request_close
struct ChildDestroyed {};     // the window is gone (its parent was destroyed, or destroy())
// The window became viewable or stopped being so: it and every ancestor
// mapped, or one of them unmapped (a host hiding or closing its window, a
// window manager iconifying it).
struct ChildViewable {
    bool viewable = false;
};

using ChildEvent = std::variant<ChildKey, ChildText, ChildButton, ChildMotion, ChildEnter, ChildLeave, ChildFocus,
                                ChildConfigure, ChildExpose, ChildCloseRequest, ChildDestroyed, ChildViewable>;

// The X modifier bits the editor reads.
inline constexpr std::uint32_t kShiftMask = 1u << 0;
inline constexpr std::uint32_t kControlMask = 1u << 2;
inline constexpr std::uint32_t kMod1Mask = 1u << 3;  // Alt
inline constexpr std::uint32_t kMod4Mask = 1u << 6;  // Super

// A part of a frame, in pixels from its top-left corner.
struct PixelRect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

class ChildWindow {
public:
    // Opens $DISPLAY on a new connection, checks the parent
    // (XGetWindowAttributes: UnknownParent), creates a mapped InputOutput
    // child at (0, 0) with the parent's visual and no background, selects
    // its input, structure, focus and exposure events and the structure
    // events of its ancestors (for ChildViewable), sets WM_CLASS and opens
    // an input method for text. Errors: "XOpenDisplay: 0",
    // "XCreateWindow: code", ...
    [[nodiscard]] static std::expected<ChildWindow, ChildWindowFailure> open(const ChildOpenOptions& options);

    ChildWindow(ChildWindow&&) noexcept;
    ChildWindow& operator=(ChildWindow&&) noexcept;
    ~ChildWindow();  // destroys the window unless it is gone, closes the connection

    std::uint64_t id() const;
    void* display() const;  // the Display*, for the window hand-over
    int connection_descriptor() const;
    bool uses_shared_memory() const;  // whether frames currently go through MIT-SHM
    // Whether the window is viewable (it and every ancestor mapped), as the
    // last ChildViewable said, or as it was at opening before any.
    bool viewable() const;

    // The next queued event, without waiting; none when the queue is empty.
    std::optional<ChildEvent> next_event();

    // Copies a frame of width x height 32-bit pixels (B, G, R, X in memory,
    // rows top to bottom) to (0, 0) and fills the part of the window it does
    // not cover black. `pixels` holds at least width x height values.
    // `changed`: the only parts that differ from the frame put before, of the
    // same size, which the window still shows: only they are copied and sent
    // (the whole frame is when the window shows no frame of this size;
    // nothing is for an empty list). Parts are cut to the frame.
    [[nodiscard]] std::expected<void, ChildWindowFailure> put_image(
        std::span<const std::uint32_t> pixels, std::uint32_t width, std::uint32_t height,
        std::optional<std::span<const PixelRect>> changed = std::nullopt);
    [[nodiscard]] std::expected<void, ChildWindowFailure> fill_black();
    // Gives the window the keyboard focus (XSetInputFocus).
    [[nodiscard]] std::expected<void, ChildWindowFailure> take_focus();
    // Sides raised to at least 1.
    [[nodiscard]] std::expected<void, ChildWindowFailure> resize(std::uint32_t width, std::uint32_t height);
    // Destroys the window now; later calls fail, next_event answers nothing.
    void destroy();

    // [any-thread] Sends the window a close request on a short-lived
    // connection of the calling thread; false when it could not be sent.
    static bool request_close(std::uint64_t window);

private:
    struct State;
    explicit ChildWindow(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace platform::x11
