#pragma once
// The gallery's section "hosted-window": the main window's control strip,
// normal and maximised, and a hosted plug-in window over a test-pattern
// editor that shows the placeholder until it attaches 1.5 s after the
// section first shows.

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

float draw_hosted_window_section(const kavri::Painter& painter, const kavri::ThemePalette& palette,
                                 kavri::Point origin);

}  // namespace gallery
