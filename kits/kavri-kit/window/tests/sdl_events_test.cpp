/*
 * Feeds hand-made SDL events, key codes and cursor choices to the translation functions and
 * compares the results with the kit's own types. Each event starts zeroed and gets just the fields
 * that matter to its assertions, so no window or real input is needed. The modifiers of mouse
 * events come from SDL's live state and are therefore not checked.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include "sdl_events.hpp"

namespace {

using namespace kavri;

TEST(SdlEvents, KeysAndModifiers) {
    struct Case {
        SDL_Keycode code;
        Key key;
    };
    // Both ends of the letters and digits and the last function key are here because key_of maps
    // those by offset, where a gap in Key would show at the far end. Caps Lock stands for keys
    // without a counterpart.
    const Case cases[] = {{SDLK_a, Key::A},        {SDLK_z, Key::Z},           {SDLK_0, Key::Num0},
                          {SDLK_9, Key::Num9},     {SDLK_F12, Key::F12},       {SDLK_KP_ENTER, Key::Enter},
                          {SDLK_TAB, Key::Tab},    {SDLK_ESCAPE, Key::Escape}, {SDLK_CAPSLOCK, Key::Unknown}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(detail::key_of(c.code), c.key);
    }
    // One left and one right key, since each flag must answer to either side.
    EXPECT_EQ(detail::modifiers_of(KMOD_LSHIFT | KMOD_RCTRL), Modifiers::Shift | Modifiers::Ctrl);
    EXPECT_EQ(detail::modifiers_of(KMOD_LGUI), Modifiers::Command);
}

TEST(SdlEvents, RecordedInTheKitsForm) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_SPACE;
    key.key.keysym.mod = KMOD_LALT;
    // SDL counts repeats in an integer; any value but zero must arrive as true.
    key.key.repeat = 1;
    const auto k = detail::input_event_of(key);
    ASSERT_TRUE(k.has_value());
    const auto& ke = std::get<KeyEvent>(*k);
    EXPECT_EQ(ke.key, Key::Space);
    EXPECT_TRUE(ke.pressed);
    EXPECT_TRUE(ke.repeat);
    EXPECT_EQ(ke.modifiers, Modifiers::Alt);

    SDL_Event button{};
    // Press and release share one branch, so the release must come out as not pressed.
    button.type = SDL_MOUSEBUTTONUP;
    button.button.button = SDL_BUTTON_RIGHT;
    button.button.x = 12;
    button.button.y = 34;
    const auto b = detail::input_event_of(button);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(std::get<ButtonEvent>(*b).button, PointerButton::Secondary);
    EXPECT_FALSE(std::get<ButtonEvent>(*b).pressed);
    EXPECT_EQ(std::get<ButtonEvent>(*b).y, 34.0f);

    // The second press of a double click carries SDL's click count.
    SDL_Event twice{};
    twice.type = SDL_MOUSEBUTTONDOWN;
    twice.button.button = SDL_BUTTON_LEFT;
    twice.button.clicks = 2;
    const auto d = detail::input_event_of(twice);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(std::get<ButtonEvent>(*d).clicks, 2);

    SDL_Event edit{};
    // The zeroed text is an empty string, which is what ends a composition.
    edit.type = SDL_TEXTEDITING;
    const auto c = detail::input_event_of(edit);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(std::get<CompositionEvent>(*c).phase, CompositionEvent::Phase::End);

    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // std::get throws when the variant holds another kind of event, so this checks the kind as
    // well as the value.
    EXPECT_FALSE(std::get<FocusEvent>(*detail::input_event_of(focus)).gained);

    SDL_Event other{};
    // A type input_event_of has no branch for.
    other.type = SDL_JOYAXISMOTION;
    EXPECT_FALSE(detail::input_event_of(other).has_value());
}

TEST(SdlEvents, PinchGestureIsAZoomFactor) {
    SDL_Event pinch{};
    pinch.type = SDL_MULTIGESTURE;
    pinch.mgesture.dDist = 0.05f;
    // 1 + 0.05: fingers that part by a twentieth of the device's size zoom in by five per cent.
    // The comparison allows for float rounding.
    EXPECT_FLOAT_EQ(std::get<PinchEvent>(*detail::input_event_of(pinch)).factor, 1.05f);
    pinch.mgesture.dDist = 0.0f;  // a rotation or a two-finger move without pinching
    EXPECT_FALSE(detail::input_event_of(pinch).has_value());
}

TEST(SdlEvents, CursorRolesAndImGuiCursors) {
    struct Case {
        CursorRole role;
        int imgui;
        std::optional<SDL_SystemCursor> shape;
    };
    // The Default rows must follow ImGui's cursor, with None giving no shape. The other rows pair
    // a role with an ImGui cursor that would give a different answer, to show that the role wins:
    // VerticalResize keeps its shape even where ImGui alone would hide the cursor.
    const Case cases[] = {
        {CursorRole::Default, ImGuiMouseCursor_Arrow, SDL_SYSTEM_CURSOR_ARROW},
        {CursorRole::Default, ImGuiMouseCursor_TextInput, SDL_SYSTEM_CURSOR_IBEAM},
        {CursorRole::Default, ImGuiMouseCursor_None, std::nullopt},
        {CursorRole::PointingHand, ImGuiMouseCursor_TextInput, SDL_SYSTEM_CURSOR_HAND},
        {CursorRole::Crosshair, ImGuiMouseCursor_Arrow, SDL_SYSTEM_CURSOR_CROSSHAIR},
        {CursorRole::VerticalResize, ImGuiMouseCursor_None, SDL_SYSTEM_CURSOR_SIZENS},
        {CursorRole::HorizontalResize, ImGuiMouseCursor_Arrow, SDL_SYSTEM_CURSOR_SIZEWE},
        {CursorRole::Grab, ImGuiMouseCursor_Arrow, SDL_SYSTEM_CURSOR_HAND},
        {CursorRole::Grabbing, ImGuiMouseCursor_Arrow, SDL_SYSTEM_CURSOR_HAND},
        {CursorRole::ZoomIn, ImGuiMouseCursor_Arrow, SDL_SYSTEM_CURSOR_CROSSHAIR},
        {CursorRole::Text, ImGuiMouseCursor_Arrow, SDL_SYSTEM_CURSOR_IBEAM},
        {CursorRole::DiagonalResizeNwSe, ImGuiMouseCursor_Arrow, SDL_SYSTEM_CURSOR_SIZENWSE},
        {CursorRole::DiagonalResizeNeSw, ImGuiMouseCursor_Arrow, SDL_SYSTEM_CURSOR_SIZENESW},
    };
    for (const Case& c : cases) {
        // Names the failing row by its role's number, as all rows share one assertion.
        SCOPED_TRACE(static_cast<int>(c.role));
        EXPECT_EQ(detail::system_cursor_of(c.role, c.imgui), c.shape);
    }
}

}  // namespace
