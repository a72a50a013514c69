#pragma once
// The gallery's section "canvas": the note canvas on a small synthetic clip.

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

// The canvas's size in the section, in points.
inline constexpr float kCanvasSectionWidth = 1180.0f;
inline constexpr float kCanvasSectionHeight = 440.0f;

// Shows the canvas with its top-left corner at `origin`; returns its height.
float draw_canvas_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin);

}  // namespace gallery
