#pragma once
// The gallery's section "settings": a settings panel whose width a slider
// sets across both breakpoints (rows side by side and stacked), the
// language row, the host-language note, the read-only engine row and the
// about row; section titles and headers; framed and plain disclosures with
// and without icon and summary.

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

float draw_settings_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin);

}  // namespace gallery
