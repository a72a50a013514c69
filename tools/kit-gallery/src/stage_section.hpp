#pragma once
// The gallery's section "stage": the inside of the kit's dialogs: action-tile
// grids of one to three tiles, notice rows with and without tone, subject-file
// blocks with a short and a long name, the stage and hero text columns, an
// about facts list with its path row and version line, the decision footer
// with an extra button, and a hosted window's label and controls.

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

float draw_stage_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin);

}  // namespace gallery
