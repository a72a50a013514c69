#pragma once
// The application's vector mark: a rounded tile with three staff lines, two
// note blobs and a pitch curve through them. It scales with its rectangle
// (by a unit of a twentieth of the shorter side, at least 0.5) and follows
// the palette's dark flag.
//
// [UI thread, inside a pass]

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri_pitch {

// Paints the mark filling `rect`; nothing for an empty or non-finite one.
void paint_app_mark(const kavri::Painter& painter, const kavri::Rect& rect, const kavri::ThemePalette& palette);

}  // namespace kavri_pitch
