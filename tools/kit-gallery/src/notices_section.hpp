#pragma once
// The gallery's section "notices": badges and callouts in every tone (one
// pulsing), a copy button, a shaking sample, alert cards (with and without
// action, closable, narrow and wide), a toast, action tiles, progress bars,
// status bars in every tone, the sheet header and footer bands and six
// recent-file rows.

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

float draw_notices_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin);

// Where the badge and callout row lies for a section drawn at `origin`.
kavri::Rect notices_badge_row_rect(kavri::Point origin);

}  // namespace gallery
