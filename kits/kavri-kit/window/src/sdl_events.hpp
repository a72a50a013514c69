#pragma once
// SDL's events as the kit's input events.

#include <SDL.h>

#include <optional>

#include "kavri/cursor_role.hpp"
#include "kavri/input_event.hpp"

namespace kavri::detail {

Key key_of(SDL_Keycode code);
Modifiers modifiers_of(Uint16 sdl_mod);
// The kit event for one SDL event; none for events the kit does not record.
std::optional<InputEvent> input_event_of(const SDL_Event& event);

// The system cursor for a kit role, or for ImGui's own cursor (an
// ImGuiMouseCursor) when the role is Default; none: hide the cursor. SDL has
// no grab or zoom shapes: grab and grabbing show the hand, zoom-in the crosshair.
std::optional<SDL_SystemCursor> system_cursor_of(CursorRole role, int imgui_cursor);

}  // namespace kavri::detail
