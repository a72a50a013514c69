#pragma once
// The time ruler above the note area: its painting, its tick labels, and the
// interaction over its time part (seek, Shift-drag loop range, double-click
// clear, vertical drag zoom), whose drags live in the viewport's drag slot.

#include <span>
#include <string>
#include <string_view>

#include "components/canvas/slots.hpp"
#include "kavri/painter.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "kavri_pitch/canvas_layout.hpp"
#include "kavri_pitch/canvas_viewport.hpp"

namespace kavri_pitch::canvas {

// "1:05.0" at 65 s; below a minute seconds with "s": two decimals for steps
// below 0.5 s, one below 1 s, none otherwise ("0.05s", "0.5s", "2s").
std::string ruler_tick_label(double seconds, double step);

struct RulerScene {
    const CanvasLayout& layout;  // of the ruler's rectangle
    kavri::Rect rect;
    const kavri::ThemePalette& palette;
    std::string_view label;  // in the key-column part
    double playhead = 0.0;
    LoopRange loop;  // the range shown
    std::span<const TimeStretch> pending;  // edited stretches not heard yet
};

// The ruler's fill, and the loop range's band as it lies over that fill.
kavri::Color ruler_fill(const kavri::ThemePalette& palette);
kavri::Color ruler_loop_band(const kavri::ThemePalette& palette);
// The tick and key-column labels: the weak text as it shows on the fill,
// pushed to 7:1 against the fill and against the loop band (so that the
// 10-point strokes, lighter than their colour, reach 4.5:1); opaque.
kavri::Color ruler_label_colour(const kavri::ThemePalette& palette);

void paint_ruler(const kavri::Painter& painter, const RulerScene& scene);

// The loop range to show: a ruler range drag's (min, max) while it lasts,
// else `state`. The grid shows the same range as the ruler.
LoopRange shown_loop_range(const LoopRange& state, const CanvasViewport& viewport);

// The ruler slot: paints, then handles the pointer over the time part (id
// "ruler" under the canvas id).
RulerResponse show_canvas_ruler(RulerArgs& args);

}  // namespace kavri_pitch::canvas
