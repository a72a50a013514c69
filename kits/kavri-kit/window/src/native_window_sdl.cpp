/*
 * Turns SDL's window-manager details into a platform handle.
 */
#include "native_window_sdl.hpp"

#include <SDL_syswm.h>

namespace kavri::detail {

platform::NativeWindow native_window_of(SDL_Window* window) {
    SDL_SysWMinfo wm;
    // SDL checks this version first, so it must be set before the query.
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(window, &wm) != SDL_TRUE || wm.subsystem != SDL_SYSWM_X11) {
        return {};
    }
    return {wm.info.x11.display, static_cast<std::uint64_t>(wm.info.x11.window)};
}

}  // namespace kavri::detail
