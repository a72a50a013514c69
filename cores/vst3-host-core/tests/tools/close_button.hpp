#pragma once
// What a window manager sends when the close button of a window is pressed.

namespace vst3host::testing {

// Sends WM_DELETE_WINDOW to the top-level `window` of the default display;
// false when the display cannot be opened.
bool press_close_button(unsigned long window);

}  // namespace vst3host::testing
