#pragma once
// The glowing screen panel that module cards and effect screens draw into,
// and the drawing routines of screen contents. Colours are premultiplied;
// "at opacity a" scales all four channels by a.
//
// [editor-thread, inside a pass]

#include <functional>
#include <span>

#include "kavri/color.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/painter.hpp"
#include "kavri/response.hpp"
#include "kavri/shapes.hpp"
#include "kavri_studio/oled_screen.hpp"

namespace sorvint {

// The two inks a screen's content draws with.
struct OledScreenColours {
    kavri::Color primary;    // lit: the accent; else #6C7280
    kavri::Color secondary;  // lit: the second colour (or the accent); else #5A606E
    bool lit = true;
};

// The content of a panel: its inner rectangle, a painter clipped to it, the inks.
using OledScreenContent = std::function<void(const kavri::Painter&, const kavri::Rect&, const OledScreenColours&)>;

// The inks of `spec`.
OledScreenColours oled_screen_colours(const kavri_studio::OledScreenSpec& spec);

// Allocates the panel at the cursor (the spec's width, else the available
// width and at least 120 points; the spec's height), paints it when visible
// and runs `content` when its inner rectangle is more than 2 points each way.
kavri::KitResponse show_oled_screen(const kavri_studio::OledScreenSpec& spec, kavri::KitContext& kit,
                                    const OledScreenContent& content);

// The panel's painting into `rect` on a dark or light palette, then `content`.
void paint_oled_screen(const kavri::Painter& painter, const kavri::Rect& rect, const kavri_studio::OledScreenSpec& spec,
                       bool dark, const OledScreenContent& content);

// Lit: `colour` mixed 24 % toward white; else #A6A6A6.
kavri::Color oled_highlight_colour(const OledScreenColours& inks, kavri::Color colour);

// Lit: a halo (2.4 r, 16 %), a ring (1.4 r, 42 %) and a white core of radius
// r; not lit: one dot of 0.8 r at 50 %.
void oled_marker_dot(const kavri::Painter& painter, const OledScreenColours& inks, kavri::Point centre, float r,
                     kavri::Color colour);

// A glowing curve of width `width` shading from `start` to `end` at
// `opacity`: a wide glow pass and a core pass. Nothing for fewer than 2 points.
void oled_glow_trace(const kavri::Painter& painter, std::span<const kavri::Point> points, kavri::Color start,
                     kavri::Color end, float width, float opacity);
void oled_glow_trace_mono(const kavri::Painter& painter, std::span<const kavri::Point> points, kavri::Color colour,
                          float width, float opacity);

// The area between the points and `baseline_y`, from `start` to `end` along
// the points, `top_opacity` at the points and `base_opacity` at the baseline.
void oled_trace(const kavri::Painter& painter, std::span<const kavri::Point> points, float baseline_y,
                kavri::Color start, kavri::Color end, float top_opacity, float base_opacity);

// A round glow of `colour` at `level` (0..1).
void oled_glow_dot(const kavri::Painter& painter, kavri::Point centre, float radius, kavri::Color colour, float level);

// A 1.6-point band 0.9 points below `rect`'s top from d to width - d (d =
// min(0.15 width, 16)), `colour` at `opacity` at the centre, fading out at
// both ends; nothing for a width of 2 d + 4 or less.
void paint_top_highlight_line(const kavri::Painter& painter, const kavri::Rect& rect, kavri::Color colour,
                              float opacity);

}  // namespace sorvint
