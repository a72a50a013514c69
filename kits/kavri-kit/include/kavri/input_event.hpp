#pragma once
// The frame's ordered input events, in the order the window system gave them.
// The window shell (or a test's frame driver) records them before ImGui sees
// the frame; the kit feeds ImGui's per-frame state from the same list, and
// widgets read and consume keys from it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kavri/shapes.hpp"

namespace kavri {

enum class Modifiers : std::uint32_t { None = 0, Shift = 1, Ctrl = 2, Alt = 4, Command = 8 };
constexpr Modifiers operator|(Modifiers a, Modifiers b) {
    return static_cast<Modifiers>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr Modifiers operator&(Modifiers a, Modifiers b) {
    return static_cast<Modifiers>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}
constexpr bool any(Modifiers m) { return m != Modifiers::None; }

// The keys the kit knows; letters, digits and F1..F24 in order so that 'A' + n maps.
enum class Key : std::uint16_t {
    Unknown,
    Tab, Left, Right, Up, Down, PageUp, PageDown, Home, End, Insert, Delete, Backspace, Space, Enter, Escape,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
    Minus, Equals, Comma, Period, Slash,
    Semicolon, Quote, Backtick, OpenBracket, CloseBracket, Backslash,
    Count
};

enum class PointerButton : std::uint8_t { Primary, Secondary, Middle, Extra1, Extra2 };
inline constexpr int kPointerButtonCount = 5;

// What one wheel step counts: lines of text, points, or pages.
enum class WheelUnit : std::uint8_t { Line, Point, Page };

struct PointerMoved {
    float x = 0.0f;  // points
    float y = 0.0f;
};
struct PointerLeft {};
struct ButtonEvent {
    PointerButton button = PointerButton::Primary;
    bool pressed = false;
    float x = 0.0f;
    float y = 0.0f;
    Modifiers modifiers = Modifiers::None;
    // Presses in a row within the system's double-click interval: 2 on the
    // second press of a double click.
    std::uint8_t clicks = 1;
};
struct WheelEvent {
    float dx = 0.0f;  // positive to the right
    float dy = 0.0f;  // positive away from the user (scroll up)
    WheelUnit unit = WheelUnit::Line;
    Modifiers modifiers = Modifiers::None;
};
struct KeyEvent {
    Key key = Key::Unknown;
    bool pressed = false;
    bool repeat = false;
    Modifiers modifiers = Modifiers::None;
};
struct TextEvent {
    std::string text;  // UTF-8
};
// Input-method composition: the text being composed, or the end of composing.
struct CompositionEvent {
    enum class Phase : std::uint8_t { Start, Update, Commit, End };
    Phase phase = Phase::Update;
    std::string text;
};
struct FocusEvent {
    bool gained = false;
};
// A pinch on a touch device: the ratio of the fingers' distance to the last one.
struct PinchEvent {
    float factor = 1.0f;
};

using InputEvent = std::variant<PointerMoved, PointerLeft, ButtonEvent, WheelEvent, KeyEvent, TextEvent,
                                CompositionEvent, FocusEvent, PinchEvent>;

// Points one wheel step (a line) scrolls; fractional steps scale.
inline constexpr float kWheelStepPoints = 50.0f;
// A wheel delta in points.
float wheel_points(float delta, WheelUnit unit);

// [UI thread]
class InputEventList {
public:
    void push(InputEvent event);
    const std::vector<InputEvent>& events() const { return events_; }
    void clear() { events_.clear(); }

    // Whether a press of `key` without Ctrl or Command is still in the list.
    bool key_pressed(Key key) const;
    // Removes the first press of `key` without Ctrl or Command, so that no
    // later reader sees it; false when there is none.
    bool consume_key(Key key);
    // Removes the first press of `key` made without any of `blocking` held.
    bool consume_key_without(Key key, Modifiers blocking);
    // Removes the first press of `key` whose modifiers are exactly `modifiers`.
    bool consume_key_with(Key key, Modifiers modifiers);
    // Removes every wheel event and returns their vertical travel in lines
    // (the horizontal one where there is no vertical travel, as Shift often
    // turns the wheel), positive away from the user, with the modifiers
    // held at any of them.
    struct WheelTravel {
        float lines = 0.0f;
        Modifiers modifiers = Modifiers::None;
    };
    WheelTravel consume_wheel();

    // Where the first press of `button` in the list happened; none without one.
    std::optional<Point> press_position(PointerButton button) const;
    // Where the first press of `button` that completes a double click (or a
    // longer run of clicks) happened; none without one.
    std::optional<Point> double_press_position(PointerButton button) const;
    // Where the last release of `button` in the list happened; none without one.
    std::optional<Point> release_position(PointerButton button) const;
    // The position of the last pointer move in the list; none without one.
    std::optional<Point> last_pointer_move() const;

private:
    std::vector<InputEvent> events_;
};

}  // namespace kavri
