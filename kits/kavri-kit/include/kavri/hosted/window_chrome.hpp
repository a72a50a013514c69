#pragma once
// The main window's control strip (minimise, maximise or restore, close) for
// an application that draws its own title bar, the window command texts it
// shows, and the hosted window's shadow.
//
// [UI thread, inside a pass]

#include "kavri/hosted/window_titlebar.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri/ui_language.hpp"

namespace kavri {

// "window.close", "window.minimize", "window.maximize" and "window.restore" in `language`.
WindowControlLabels window_command_text(UiLanguage language);

inline constexpr float kWindowChromeWidth = 55.0f;
inline constexpr float kWindowChromeHeight = 26.0f;

// The strip at the cursor, 55 × 26: minimise, maximise (restore while
// `maximized`) and close, each 20 wide around its glyph. Minimise and
// maximise/restore go to the window's hooks; true when close was clicked,
// the caller then handles the close. `active` is the glyph painter's
// window-active flag.
bool paint_window_chrome(KitContext& context, const ThemePalette& palette, bool maximized, bool active);

// The hosted window's drop shadow on a dark or light palette.
Shadow hosted_window_shadow(bool dark);

}  // namespace kavri
