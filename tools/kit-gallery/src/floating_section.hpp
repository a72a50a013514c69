#pragma once
// The gallery's section "floating": buttons that open a confirmation of
// each kind with and without a typed token, popover anchors below, above,
// to the left and at the screen's right edge, and a bipolar, a unipolar and
// a rangeless fader.

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

float draw_floating_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin);

}  // namespace gallery
