#pragma once
// The native handle behind an SDL window, kept apart from the kit's headers:
// SDL's window-manager header brings in Xlib and its macros.

#include <SDL.h>

#include "platform/native_window.hpp"

namespace kavri::detail {

// The X11 display and window of `window`; empty under another video driver.
platform::NativeWindow native_window_of(SDL_Window* window);

}  // namespace kavri::detail
