#pragma once
// The gallery's section "canvas-widgets": what sits around the note canvas
// (the transport bar, full and compact with its meter, the expression-lanes
// strip, the scale ribbon and the application mark), on a dark and a light
// panel side by side. Clicks act on the section's own little session.

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

// The panels' size and gap, points; the dark one at the origin, the light one to its right.
inline constexpr float kWidgetPanelWidth = 608.0f;
inline constexpr float kWidgetPanelHeight = 420.0f;
inline constexpr float kWidgetPanelGap = 16.0f;

float draw_canvas_widgets_section(const kavri::Painter& painter, const kavri::ThemePalette& palette,
                                  kavri::Point origin);

}  // namespace gallery
