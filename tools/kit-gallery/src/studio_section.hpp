#pragma once
// The gallery's section "studio": the screen painters on dark panels, a
// signal chain of five modules that can be selected, switched and dragged,
// stomp switches off, on and live (the LED #22D3EE), tuner pills in their
// three states, an audition bar and a macro strip. English texts: an empty
// catalogue and no value-text callable.

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

// The switch row lies at (origin.x + 840, origin.y + 22), 240 x 60 points;
// the chain at (origin.x + 580, origin.y + 22), 230 x 440.
float draw_studio_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin);

}  // namespace gallery
