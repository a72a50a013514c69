/*
 * Draws the caller's contents in a rounded, outlined frame across the available width, with a fill
 * chosen by the theme's dark flag.
 */
#include "kavri/components/inset_panel.hpp"

#include "components/modal/surface_frame.hpp"

namespace kavri {

Rect show_inset_panel(KitContext& /*context*/, const ThemePalette& palette, const std::function<void()>& contents) {
    return detail::show_outlined_frame({14.0f, 14.0f, 11.0f, 11.0f}, palette.dark ? palette.surface : palette.window,
                                       palette.edge, CornerRadius::same(9), contents);
}

}  // namespace kavri
