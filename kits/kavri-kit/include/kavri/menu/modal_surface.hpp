#pragma once
// What modal surfaces share with menus: dismissal by a click on the backdrop
// (the scrim) and the surface's outline.
//
// [UI thread]

#include <cstdint>

#include "kavri/kit_context.hpp"
#include "kavri/painter.hpp"
#include "kavri/response.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

// Called once per pass from inside the modal's own window with the scrim's
// response and the surface rectangle. A primary press inside the screen,
// outside the surface and not on a popup, tooltip or other modal above arms
// the flag under `parent` with "scrim-armed"; true once, when the scrim is
// clicked outside the surface or the armed press is released outside it.
bool scrim_should_dismiss(KitContext& context, KitId parent, const KitResponse& scrim, const Rect& surface);

// The surface's 1-point outline at `radius` (dark: `edge` mixed 7 % toward
// white; light: (15, 23, 42) at alpha 24), its alpha scaled by `opacity`
// (clamped to 0..1; nothing at 0.01 or less); in dark mode also a white top
// highlight at alpha round(16 × opacity), one point below the top and inset
// by max(radius, 10), when the rectangle is wider than twice that plus 8.
void paint_surface_edge(const Painter& painter, const Rect& rect, std::uint8_t radius, const ThemePalette& palette,
                        float opacity);

}  // namespace kavri
