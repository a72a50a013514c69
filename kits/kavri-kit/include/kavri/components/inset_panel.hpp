#pragma once
// A framed callout inside a panel: the contents laid out within inner
// margins of 14 points left and right and 11 top and bottom, on the window
// colour (light) or the surface colour (dark), with a 1-point edge outline
// and corner radius 9. As wide as the available width.
//
// [UI thread, inside a pass]

#include <functional>

#include "kavri/kit_context.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

// Returns the panel's rectangle; the cursor moves below it.
Rect show_inset_panel(KitContext& context, const ThemePalette& palette, const std::function<void()>& contents);

// The same panel under the name the toolbars and dialogs know it by.
inline Rect show_soft_panel(KitContext& context, const ThemePalette& palette, const std::function<void()>& contents) {
    return show_inset_panel(context, palette, contents);
}

}  // namespace kavri
