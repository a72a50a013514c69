#pragma once
// SDL's events as the kit's input events.

#include <SDL.h>

#include <optional>

#include "kavri/input_event.hpp"

namespace kavri::detail {

Key key_of(SDL_Keycode code);
Modifiers modifiers_of(Uint16 sdl_mod);
// The kit event for one SDL event; none for events the kit does not record.
std::optional<InputEvent> input_event_of(const SDL_Event& event);

}  // namespace kavri::detail
