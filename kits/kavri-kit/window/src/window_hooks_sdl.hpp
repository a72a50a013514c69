#pragma once
// The kit's window hooks over an SDL window: its maximise, restore, minimise
// and close, the window manager's move, and textures made by the window.

#include <SDL.h>

#include <memory>

#include "kavri/kit_context.hpp"
#include "kavri/window_hooks.hpp"

namespace kavri {

class KitWindow;

namespace detail {

// The hooks for `window` (shown by `shell` for `kit`); all three must outlive them.
std::shared_ptr<WindowHooks> sdl_window_hooks(KitWindow& shell, SDL_Window* window, KitContext& kit);

}  // namespace detail

}  // namespace kavri
