/*
 * Translates between the kit's editor events and the flat numeric records and codes used for
 * hosted editor input. make_editor_input turns one event variant into one EditorInputEvent, whose
 * slots mean different things depending on the type in the first slot. The remaining functions are
 * stateless lookups: keys and cursor roles map to codes and back through shared tables, and wheel
 * deltas become lines. Both directions read the same table, so a new entry is added in one place.
 */
#include "kavri/hosted/editor_input.hpp"

#include <array>
#include <utility>

namespace kavri {

namespace {

// Keeps the low four modifier bits, so a higher flag is dropped from the record rather than passed
// on.
constexpr std::uint32_t bits(Modifiers m) { return static_cast<std::uint32_t>(m) & 0x0fu; }

constexpr std::uint32_t type_of(EditorInputType t) { return static_cast<std::uint32_t>(t); }

// Joins one lambda per event kind into a single visitor. It has no deduction guide, so
// Overloaded{...} relies on C++20 aggregate deduction.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

// std::visit needs a matching lambda for each alternative, so a new event kind without one fails
// to compile. Slots that a kind does not use stay zero. Key codes and text scalars share the
// fourth slot, so a reader has to look at the type before using it.
EditorInputEvent make_editor_input(const EditorEvent& event) {
    namespace ev = editor_event;
    return std::visit(
        Overloaded{
            [](const ev::PointerMoved& e) {
                return EditorInputEvent{type_of(EditorInputType::PointerMoved), 0, bits(e.modifiers), 0, e.position.x,
                                        e.position.y};
            },
            [](const ev::Button& e) {
                const auto type = e.pressed ? EditorInputType::ButtonPressed : EditorInputType::ButtonReleased;
                return EditorInputEvent{type_of(type), e.button, bits(e.modifiers), 0, e.position.x, e.position.y};
            },
            [](const ev::PointerLeft&) { return EditorInputEvent{type_of(EditorInputType::PointerLeft)}; },
            [](const ev::Wheel& e) {
                return EditorInputEvent{type_of(EditorInputType::Wheel), 0, bits(e.modifiers), 0, e.dx_lines,
                                        e.dy_lines};
            },
            [](const ev::KeyPress& e) {
                const auto type = e.pressed ? EditorInputType::KeyPressed : EditorInputType::KeyReleased;
                return EditorInputEvent{type_of(type), 0, bits(e.modifiers), e.code};
            },
            [](const ev::Text& e) {
                return EditorInputEvent{type_of(EditorInputType::Text), 0, bits(e.modifiers),
                                        static_cast<std::uint32_t>(e.scalar)};
            },
            [](const ev::Appearance& e) {
                // The dark flag goes out twice, as an integer in the second slot and as 1.0 or 0.0
                // in the fifth.
                return EditorInputEvent{type_of(EditorInputType::Appearance), e.dark ? 1u : 0u, 0, 0,
                                        e.dark ? 1.0f : 0.0f};
            },
            [](const ev::Language& e) {
                const auto byte = static_cast<std::uint32_t>(e.language);
                return EditorInputEvent{type_of(EditorInputType::Language), byte, 0, byte};
            },
            [](const ev::Mode& e) { return EditorInputEvent{type_of(EditorInputType::Mode), e.mode, 0, e.mode}; },
        },
        event);
}

namespace {

// Codes 20 to 29 are left out because the digit keys are computed instead. A code in this table
// must avoid that range, or editor_key_of_code would find the table entry first and the digit
// would no longer map back.
constexpr std::array<std::pair<Key, std::uint32_t>, 25> kKeyCodes = {{
        {Key::Down, 1},      {Key::Left, 2},      {Key::Right, 3},   {Key::Up, 4},       {Key::Escape, 5},
        {Key::Tab, 6},       {Key::Backspace, 7}, {Key::Enter, 8},   {Key::Space, 9},    {Key::Insert, 10},
        {Key::Delete, 11},   {Key::Home, 12},     {Key::End, 13},    {Key::PageUp, 14},  {Key::PageDown, 15},
        {Key::Minus, 16},    {Key::Equals, 17},   {Key::Period, 18}, {Key::Comma, 19},   {Key::A, 30},
        {Key::C, 31},        {Key::V, 32},        {Key::X, 33},      {Key::Y, 34},       {Key::Z, 35},
}};

// The position in this array is the code, so reordering entries changes the meaning of codes on
// both sides. Default must stay at 0, the value editor_cursor_code falls back to.
constexpr std::array<CursorRole, 7> kCursorRoles = {
    CursorRole::Default,          CursorRole::PointingHand, CursorRole::Text,     CursorRole::VerticalResize,
    CursorRole::HorizontalResize, CursorRole::Grab,         CursorRole::Grabbing,
};

}  // namespace

std::optional<std::uint32_t> editor_key_code(Key key) {
    for (const auto& [k, code] : kKeyCodes) {
        if (k == key) {
            return code;
        }
    }
    // Digits map by offset, which needs Num0 to Num9 to be consecutive in Key: Num7 gives 20 + 7 =
    // 27.
    const auto index = static_cast<int>(key);
    const auto first_digit = static_cast<int>(Key::Num0);
    if (index >= first_digit && index <= static_cast<int>(Key::Num9)) {
        return static_cast<std::uint32_t>(20 + index - first_digit);
    }
    return std::nullopt;
}

std::optional<Key> editor_key_of_code(std::uint32_t code) {
    for (const auto& [key, c] : kKeyCodes) {
        if (c == code) return key;
    }
    if (code >= 20 && code <= 29) {
        return static_cast<Key>(static_cast<int>(Key::Num0) + static_cast<int>(code - 20));
    }
    return std::nullopt;
}

CursorRole editor_cursor_role(std::uint32_t request) {
    return request < kCursorRoles.size() ? kCursorRoles[request] : CursorRole::Default;
}

std::uint32_t editor_cursor_code(CursorRole role) {
    // The search starts at 1 because 0 is the result both for Default and for a role that the
    // table lacks.
    for (std::uint32_t code = 1; code < kCursorRoles.size(); ++code) {
        if (kCursorRoles[code] == role) return code;
    }
    return 0;
}

// Scales a wheel delta to lines, keeping its sign: 96 points give 2 lines and one page gives 5.
float editor_wheel_lines(float delta, WheelUnit unit) {
    switch (unit) {
        case WheelUnit::Line: return delta;
        case WheelUnit::Point: return delta / 48.0f;
        case WheelUnit::Page: return delta * 5.0f;
    }
    return delta;
}

}  // namespace kavri
