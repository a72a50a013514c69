#pragma once
// The gallery's section "motion": the three easing curves plotted, a looping
// cycle and a busy badge driven by it.

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

float draw_motion_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin);

}  // namespace gallery
