#pragma once
// Decorations nearly every surface uses: the inner top highlight, drop
// shadows, the focus ring and the vertical gradient fill. Each adds shapes to
// the painter it is given; degenerate rectangles paint nothing.
//
// [UI thread]

#include "kavri/color.hpp"
#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

// The editor window's opaque background, square corners: (13, 14, 18) dark,
// (241, 243, 247) light.
void fill_window_background(const Painter& painter, const Rect& rect, bool dark);

// A 1-point line one point below the top edge, inset by the top corner radii
// (at least 2), in the colour's hue at 55 % of its alpha (at least 1).
// Nothing for a rect 4 points wide or less, 3 high or less, or transparent colour.
void paint_inner_highlight(const Painter& painter, const Rect& rect, CornerRadius radius, Color color);

// The top highlight of a floating card: paint_inner_highlight in white at
// alpha 24 on a dark palette, 150 on a light one.
void paint_top_highlight(const Painter& painter, const Rect& rect, CornerRadius radius, bool dark);

// A settings row's background, radius 8: the raised surface mixed 0.3
// toward the accent when active, else 0.48 toward the hover fill when
// hovered; nothing in neither state.
void paint_row_frame(const Painter& painter, const ThemePalette& palette, const Rect& rect, bool hovered,
                     bool active);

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
