/*
 * Builds SDL input events by hand and queues them, so a window's ordinary event loop handles them
 * like real input. Each event starts zeroed, is stamped with the ID of the window whose GL context
 * is current, and is queued by one shared helper. Only the pointer parking acts on the real
 * desktop.
 */
#include "synthetic_input.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace app::road {

namespace {

Uint32 window_id() { return SDL_GetWindowID(SDL_GL_GetCurrentWindow()); }

void push(SDL_Event& e) { SDL_PushEvent(&e); }

// Rounds to nearest, halves away from zero: 2.5 gives 3, -0.5 gives -1.
int pixel(float v) { return static_cast<int>(std::lround(v)); }

}  // namespace

void park_system_pointer() {
    SDL_Rect screen{};
    // The last pixel is origin plus size minus one: 1919 for a width of 1920 at 0.
    if (SDL_GetDisplayBounds(0, &screen) == 0) SDL_WarpMouseGlobal(screen.x + screen.w - 1, screen.y + screen.h - 1);
}

void push_file_drop(const std::filesystem::path& path) {
    SDL_Event begin{};
    begin.type = SDL_DROPBEGIN;
    begin.drop.windowID = window_id();
    push(begin);
    SDL_Event file{};
    file.type = SDL_DROPFILE;
    file.drop.windowID = window_id();
    // The receiver releases this with SDL_free, so the copy must come from SDL's allocator.
    file.drop.file = SDL_strdup(path.c_str());  // freed by the window
    push(file);
    SDL_Event complete{};
    complete.type = SDL_DROPCOMPLETE;
    complete.drop.windowID = window_id();
    push(complete);
}

void push_pointer_move(float x, float y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window_id();
    e.motion.x = pixel(x);
    e.motion.y = pixel(y);
    push(e);
}

void push_button(bool down, float x, float y, Uint8 button) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = window_id();
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    // Always a single click, however quickly presses follow each other.
    e.button.clicks = 1;
    e.button.x = pixel(x);
    e.button.y = pixel(y);
    push(e);
}

void push_wheel(float lines_y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = window_id();
    e.wheel.y = pixel(lines_y);
    // Keeps the fraction that y loses: 0.4 lines gives y 0 and preciseY 0.4.
    e.wheel.preciseY = lines_y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    push(e);
}

void push_key(SDL_Keycode key, bool down, Uint16 modifiers) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window_id();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = modifiers;
    push(e);
}

void push_text(std::string_view utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window_id();
    // Leaves the last byte zero from the initialiser, as the terminator.
    const std::size_t n = std::min(utf8.size(), sizeof(e.text.text) - 1);
    std::memcpy(e.text.text, utf8.data(), n);
    push(e);
}

}  // namespace app::road
