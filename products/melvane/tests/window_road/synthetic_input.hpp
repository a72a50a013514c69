#pragma once
// Synthetic input for the window, pushed onto SDL's event queue at a frame
// boundary: the next pass collects it as it would the user's. Coordinates
// are window pixels.
//
// [UI thread, with the window's OpenGL context current]

#include <SDL.h>

#include <filesystem>
#include <string_view>

namespace app::road {

// Moves the display's own pointer to its bottom-right corner, off the window:
// the X server reports it to the window as a hover wherever it rests (it
// starts at the screen's centre, over the canvas), mixed with the synthetic
// moves below.
void park_system_pointer();
void push_file_drop(const std::filesystem::path& path);
void push_pointer_move(float x, float y);
void push_button(bool down, float x, float y, Uint8 button = SDL_BUTTON_LEFT);
void push_wheel(float lines_y);
void push_key(SDL_Keycode key, bool down, Uint16 modifiers = KMOD_NONE);
void push_text(std::string_view utf8);  // at most 31 bytes

}  // namespace app::road
