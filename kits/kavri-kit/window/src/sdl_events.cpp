/*
 * Translates SDL's vocabulary into the kit's: key codes, modifier masks, whole events and, in the
 * other direction, cursor roles into SDL's cursor shapes. input_event_of is the hub, choosing by
 * event type and calling the key, modifier and button translations for the parts. The functions
 * keep no state of their own, though mouse events also read SDL's current modifier state. What has
 * no counterpart becomes Key::Unknown for a key and an empty optional for an event.
 */
#include "sdl_events.hpp"

#include <imgui.h>

#include <cmath>

namespace kavri::detail {

// Letters, digits and function keys are mapped by their offset in a run, the rest one by one. This
// needs Key to list A to Z, Num0 to Num9 and F1 to F12 without gaps and in SDL's order: SDLK_c
// lies 2 after SDLK_a and so becomes the second key after Key::A.
Key key_of(SDL_Keycode code) {
    if (code >= SDLK_a && code <= SDLK_z) {
        return static_cast<Key>(static_cast<int>(Key::A) + (code - SDLK_a));
    }
    if (code >= SDLK_0 && code <= SDLK_9) {
        return static_cast<Key>(static_cast<int>(Key::Num0) + (code - SDLK_0));
    }
    if (code >= SDLK_F1 && code <= SDLK_F12) {
        return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDLK_F1));
    }
    switch (code) {
        case SDLK_TAB: return Key::Tab;
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        case SDLK_PAGEUP: return Key::PageUp;
        case SDLK_PAGEDOWN: return Key::PageDown;
        case SDLK_HOME: return Key::Home;
        case SDLK_END: return Key::End;
        case SDLK_INSERT: return Key::Insert;
        case SDLK_DELETE: return Key::Delete;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_SPACE: return Key::Space;
        // The keypad's Enter is folded into the main one, so a KeyEvent does not tell them apart.
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::Enter;
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_MINUS: return Key::Minus;
        case SDLK_EQUALS: return Key::Equals;
        case SDLK_COMMA: return Key::Comma;
        case SDLK_PERIOD: return Key::Period;
        case SDLK_SLASH: return Key::Slash;
        default: return Key::Unknown;
    }
}

// Each KMOD mask covers the left and the right key, so either side sets the flag. Bits for locks
// such as Caps Lock are dropped.
Modifiers modifiers_of(Uint16 sdl_mod) {
    Modifiers m = Modifiers::None;
    if (sdl_mod & KMOD_SHIFT) m = m | Modifiers::Shift;
    if (sdl_mod & KMOD_CTRL) m = m | Modifiers::Ctrl;
    if (sdl_mod & KMOD_ALT) m = m | Modifiers::Alt;
    if (sdl_mod & KMOD_GUI) m = m | Modifiers::Command;
    return m;
}

namespace {

// Buttons past the fifth give none, and input_event_of then drops the whole event.
std::optional<PointerButton> button_of(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return PointerButton::Primary;
        case SDL_BUTTON_RIGHT: return PointerButton::Secondary;
        case SDL_BUTTON_MIDDLE: return PointerButton::Middle;
        case SDL_BUTTON_X1: return PointerButton::Extra1;
        case SDL_BUTTON_X2: return PointerButton::Extra2;
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<InputEvent> input_event_of(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEMOTION: return PointerMoved{float(e.motion.x), float(e.motion.y)};
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const auto button = button_of(e.button.button);
            if (!button) {
                return std::nullopt;
            }
            // SDL's mouse events carry no modifiers, so the state is read at the time of
            // translation; translate events soon after they are polled, or the modifiers may have
            // changed.
            return ButtonEvent{*button, e.type == SDL_MOUSEBUTTONDOWN, float(e.button.x), float(e.button.y),
                               modifiers_of(static_cast<Uint16>(SDL_GetModState())), e.button.clicks};
        }
        case SDL_MOUSEWHEEL: {
            // With a flipped ("natural") wheel SDL reports the opposite sign; this turns it back,
            // so a preciseY of -0.5 arrives as 0.5 and both settings mean the same direction.
            const float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            return WheelEvent{sign * e.wheel.preciseX, sign * e.wheel.preciseY, WheelUnit::Line,
                              modifiers_of(static_cast<Uint16>(SDL_GetModState()))};
        }
        case SDL_MULTIGESTURE:
            // dDist: the fingers' change of distance, relative to the device's size.
            if (std::abs(e.mgesture.dDist) > 0.0f && std::isfinite(e.mgesture.dDist)) {
                // The change becomes a factor around 1: 0.05 gives 1.05, a zoom in, and -0.05
                // gives 0.95. NaN fails the comparison above and infinities fail isfinite, so
                // neither reaches the factor.
                return PinchEvent{1.0f + e.mgesture.dDist};
            }
            return std::nullopt;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // A key without a counterpart is still reported, as Key::Unknown. The modifiers come
            // from the event itself, unlike those of the mouse.
            return KeyEvent{key_of(e.key.keysym.sym), e.type == SDL_KEYDOWN, e.key.repeat != 0,
                            modifiers_of(e.key.keysym.mod)};
        case SDL_TEXTINPUT: return TextEvent{e.text.text};
        case SDL_TEXTEDITING:
            // An empty text means that the input method has nothing left in composition, so it
            // ends the phase; any other text is an update.
            return CompositionEvent{e.edit.text[0] == '\0' ? CompositionEvent::Phase::End
                                                           : CompositionEvent::Phase::Update,
                                    e.edit.text};
        case SDL_WINDOWEVENT:
            // Other window events, a close request or a resize among them, give none here.
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED: return FocusEvent{true};
                case SDL_WINDOWEVENT_FOCUS_LOST: return FocusEvent{false};
                case SDL_WINDOWEVENT_LEAVE: return PointerLeft{};
                default: return std::nullopt;
            }
        default: return std::nullopt;
    }
}

std::optional<SDL_SystemCursor> system_cursor_of(CursorRole role, int imgui_cursor) {
    // A role other than Default decides alone, even when ImGui asks for a hidden cursor.
    switch (role) {
        case CursorRole::PointingHand:
        case CursorRole::Grab:
        case CursorRole::Grabbing: return SDL_SYSTEM_CURSOR_HAND;
        case CursorRole::Crosshair:
        case CursorRole::ZoomIn: return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case CursorRole::VerticalResize: return SDL_SYSTEM_CURSOR_SIZENS;
        case CursorRole::HorizontalResize: return SDL_SYSTEM_CURSOR_SIZEWE;
        case CursorRole::DiagonalResizeNwSe: return SDL_SYSTEM_CURSOR_SIZENWSE;
        case CursorRole::DiagonalResizeNeSw: return SDL_SYSTEM_CURSOR_SIZENESW;
        case CursorRole::Text: return SDL_SYSTEM_CURSOR_IBEAM;
        case CursorRole::Default: break;
    }
    switch (imgui_cursor) {
        case ImGuiMouseCursor_None: return std::nullopt;
        case ImGuiMouseCursor_TextInput: return SDL_SYSTEM_CURSOR_IBEAM;
        case ImGuiMouseCursor_ResizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
        case ImGuiMouseCursor_ResizeNS: return SDL_SYSTEM_CURSOR_SIZENS;
        case ImGuiMouseCursor_ResizeEW: return SDL_SYSTEM_CURSOR_SIZEWE;
        case ImGuiMouseCursor_ResizeNESW: return SDL_SYSTEM_CURSOR_SIZENESW;
        case ImGuiMouseCursor_ResizeNWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
        case ImGuiMouseCursor_Hand: return SDL_SYSTEM_CURSOR_HAND;
        case ImGuiMouseCursor_NotAllowed: return SDL_SYSTEM_CURSOR_NO;
        // Covers ImGuiMouseCursor_Arrow and any value not listed, so an unknown cursor is shown as
        // an arrow and not hidden.
        default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

}  // namespace kavri::detail
