#pragma once
// The 24-byte input record a hosted plug-in editor reads from its frame
// surface, the editor events the kit turns into records, and the tables the
// bridge uses: key codes, modifier bits, wheel units and the cursors an
// editor may ask for.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "kavri/cursor_role.hpp"
#include "kavri/input_event.hpp"
#include "kavri/ui_language.hpp"

namespace kavri {

// Little-endian; fields a record does not use are 0. Positions are points
// relative to the editor area's top-left corner; wheel deltas are lines.
struct EditorInputEvent {
    std::uint32_t type = 0;
    std::uint32_t a = 0;          // button index; setting value (10, 12, 13)
    std::uint32_t modifiers = 0;  // 1 Shift, 2 Ctrl, 4 Alt, 8 Command
    std::uint32_t b = 0;          // key code (6, 7); scalar value (8); setting value (12, 13)
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const EditorInputEvent&, const EditorInputEvent&) = default;
};
static_assert(sizeof(EditorInputEvent) == 24);
static_assert(offsetof(EditorInputEvent, type) == 0);
static_assert(offsetof(EditorInputEvent, a) == 4);
static_assert(offsetof(EditorInputEvent, modifiers) == 8);
static_assert(offsetof(EditorInputEvent, b) == 12);
static_assert(offsetof(EditorInputEvent, x) == 16);
static_assert(offsetof(EditorInputEvent, y) == 20);

// The record types.
enum class EditorInputType : std::uint32_t {
    PointerMoved = 1,
    ButtonPressed = 2,
    ButtonReleased = 3,
    PointerLeft = 4,
    Wheel = 5,
    KeyPressed = 6,
    KeyReleased = 7,
    Text = 8,
    Appearance = 10,
    Language = 12,
    Mode = 13,
};

// What the kit tells an editor, before it becomes a record.
namespace editor_event {
struct PointerMoved {
    Point position;
    Modifiers modifiers = Modifiers::None;
};
struct Button {
    std::uint32_t button = 0;  // 0 primary, 1 secondary, 2 middle
    bool pressed = false;
    Point position;
    Modifiers modifiers = Modifiers::None;
};
struct PointerLeft {};
struct Wheel {
    float dx_lines = 0.0f;
    float dy_lines = 0.0f;
    Modifiers modifiers = Modifiers::None;
};
struct KeyPress {
    std::uint32_t code = 0;  // from editor_key_code
    bool pressed = false;
    Modifiers modifiers = Modifiers::None;
};
struct Text {
    char32_t scalar = 0;
    Modifiers modifiers = Modifiers::None;
};
struct Appearance {
    bool dark = false;
};
struct Language {
    UiLanguage language = UiLanguage::English;
};
struct Mode {
    std::uint8_t mode = 0;
};
}  // namespace editor_event

using EditorEvent = std::variant<editor_event::PointerMoved, editor_event::Button, editor_event::PointerLeft,
                                 editor_event::Wheel, editor_event::KeyPress, editor_event::Text,
                                 editor_event::Appearance, editor_event::Language, editor_event::Mode>;

// The record of `event`, exactly as the editor reads it.
EditorInputEvent make_editor_input(const EditorEvent& event);

// The editor's code for `key` (1 Down ... 35 Z); none for keys it is not told.
std::optional<std::uint32_t> editor_key_code(Key key);

// The key of an editor key code (1..35); none for any other code.
std::optional<Key> editor_key_of_code(std::uint32_t code);

// The toolkit cursor for the editor's request: 0 default, 1 pointing hand,
// 2 text, 3 vertical resize, 4 horizontal resize, 5 grab, 6 grabbing; any
// other value is the default.
CursorRole editor_cursor_role(std::uint32_t request);

// The editor's request for a toolkit cursor: the code editor_cursor_role
// maps back to `role`; 0 (default) for roles without a code of their own.
std::uint32_t editor_cursor_code(CursorRole role);

// A wheel delta in lines: lines as they are, points ÷ 48, pages × 5.
float editor_wheel_lines(float delta, WheelUnit unit);

}  // namespace kavri
