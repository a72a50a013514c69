#pragma once
// Decorations nearly every surface uses: the inner top highlight, drop
// shadows, the focus ring and the vertical gradient fill. Each adds shapes to
// the painter it is given; degenerate rectangles paint nothing.
//
// [UI thread]

#include "kavri/color.hpp"
#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"

namespace kavri {

// A 1-point line one point below the top edge, inset by the top corner radii
// (at least 2), in the colour's hue at 55 % of its alpha (at least 1).
// Nothing for a rect 4 points wide or less, 3 high or less, or transparent colour.
void paint_inner_highlight(const Painter& painter, const Rect& rect, CornerRadius radius, Color color);

// The shadow of `rect` with `radius`; nothing for a rect 1 point wide or high
// or less, or a transparent shadow colour.
void paint_shadow(const Painter& painter, const Rect& rect, CornerRadius radius, const Shadow& shadow);

// A 3-point halo outside the rect grown by 1.5 points (radii + 2, alpha 44)
// and a 1.5-point ring inside the rect's edge in `color`.
void paint_focus_ring(const Painter& painter, const Rect& rect, CornerRadius radius, Color color);

// A vertical two-colour gradient (smoothstep, on premultiplied bytes) in a
// rounded rectangle, as one mesh of at most 49 rows; equal colours fill a
// plain rounded rectangle. Nothing for a rect 0.5 points wide or high or less.
void paint_gradient_rect(const Painter& painter, const Rect& rect, CornerRadius radius, Color top, Color bottom);

}  // namespace kavri
