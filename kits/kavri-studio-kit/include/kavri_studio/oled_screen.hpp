#pragma once
// The effect screens' OLED look: the panel's description with its builders,
// what the panel hands its content, and the painters the screens draw with
// (scan lines, grid columns, level meters, filled traces, glow dots, glow
// lines, highlight bars, curve bands and grip dots). Painters build their
// shapes afresh on every call and keep nothing.
//
// Colour factors: "linear" is kavri::scale_linear, "gamma" kavri::scale_channels.
//
// [UI thread]

#include <cstdint>
#include <optional>
#include <span>

#include "kavri/color.hpp"
#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"

namespace kavri_studio {

struct OledScreenSpec {
    std::optional<float> width;               // points; none: the available width, at least 120
    std::optional<kavri::Color> second_color;  // upper glow and second trace colour; none: the accent
    float height = 84.0f;                     // points
    float corner_radius = 7.0f;               // points, rounded when painted
    float padding_x = 7.0f;                   // content inset from the panel edge, points
    float padding_y = 5.0f;
    kavri::Color accent;                      // main trace and glow colour
    float glow = 0.25f;                       // 0..1; the lower glow's level is 0.24 + 0.28 × glow
    bool lit = true;                          // off: fixed greys, no glow
    bool grid = true;
    std::uint8_t grid_rows = 4;     // rows - 1 horizontal lines; 0 or 1: none
    std::uint8_t grid_columns = 6;  // columns - 1 vertical lines
    bool bloom = true;              // the two glow dots behind the content, when lit
    bool top_highlight = true;      // the glow line along the top edge
};

// The spec with the defaults above and `accent`.
OledScreenSpec oled_screen_new(kavri::Color accent);
// Each builder changes a copy; a non-finite argument (either of two) leaves it.
// Width at least 48, height at least 24.
OledScreenSpec oled_screen_with_size(OledScreenSpec spec, float width, float height);
// Height at least 24.
OledScreenSpec oled_screen_with_height(OledScreenSpec spec, float height);
// Corner radius clamped to 0..18.
OledScreenSpec oled_screen_with_radius(OledScreenSpec spec, float radius);
// Glow clamped to 0..1.
OledScreenSpec oled_screen_with_glow(OledScreenSpec spec, float glow);
// Paddings, each at least 0.
OledScreenSpec oled_screen_with_padding(OledScreenSpec spec, float x, float y);

// What a screen's content painter receives.
struct OledScreenCanvas {
    kavri::Painter painter;            // clipped to `rect`
    kavri::Rect rect;                  // the content area
    kavri::Color trace_color;          // the accent when lit, else rgb(108, 114, 128)
    kavri::Color second_trace_color;   // the second colour (or the accent) when lit, else rgb(90, 96, 110)
    bool lit = true;
};

// Horizontal 1-point lines at bottom - 7, bottom - 14, ... while above
// top + 2, in `color` gamma 0.55.
void paint_oled_scanlines(const kavri::Painter& painter, const kavri::Rect& rect, kavri::Color color);
// Vertical 1-point lines at left + 7, left + 14, ... while left of right - 2.
void paint_oled_columns(const kavri::Painter& painter, const kavri::Rect& rect, kavri::Color color);

// A three-zone meter of `level` (0..1; above 1 fills the top zone): low
// 0..0.72, middle 0.72..0.9, high 0.9..1, each zone's colour linear
// `strength`. Nothing for a level of 0.002 or less (or NaN) or an extent of
// 1 point or less. The vertical meter fills upward, the horizontal rightward.
void paint_oled_vertical_meter(const kavri::Painter& painter, const kavri::Rect& rect, float level, kavri::Color low,
                               kavri::Color middle, kavri::Color high, float strength);
void paint_oled_horizontal_meter(const kavri::Painter& painter, const kavri::Rect& rect, float level, kavri::Color low,
                                 kavri::Color middle, kavri::Color high, float strength);

// The area between the polyline and `baseline_y`, shading from `start` to
// `end` along the points and from top to bottom strength (each 0..1)
// downward. Nothing for fewer than 2 points.
void paint_oled_trace(const kavri::Painter& painter, std::span<const kavri::Point> points, float baseline_y,
                      kavri::Color start, kavri::Color end, float top_strength, float bottom_strength);

// A round glow: `color` linear 0.44 × level at the centre, 0.16 × level at
// 0.52 of the radius, nothing at the rim; level at most 1. Nothing for a
// radius of 1 or less or a level of 0.002 or less.
void paint_oled_glow_dot(const kavri::Painter& painter, kavri::Point centre, float radius, kavri::Color color,
                         float level);

// A 1.1-point line 1 point below the rect's top, fading from `color` linear
// `strength` (at most 1) at the centre to nothing 8 % of the width (8..18
// points) from each end. Nothing for a strength of 0.002 or less or a rect
// too narrow for the two tapers and 4 points.
void paint_oled_glow_line(const kavri::Painter& painter, const kavri::Rect& rect, kavri::Color color, float strength);
// The same shape 1.6 points thick, 0.9 below the top, tapering over 15 % of
// the width (at most 14 points); `strength` is used as given.
void paint_oled_highlight_bar(const kavri::Painter& painter, const kavri::Rect& rect, kavri::Color color,
                              float strength);

// A band along the points: solid `core_half_width` either side, fading to
// nothing over `feather_width` beyond, shading from `start` to `end`, linear
// `strength` (at most 1). Corners are mitred, at most 1.65 times the width.
// Nothing for fewer than 2 points or a strength of 0.002 or less.
void paint_oled_curve_band(const kavri::Painter& painter, std::span<const kavri::Point> points, kavri::Color start,
                           kavri::Color end, float core_half_width, float feather_width, float strength);

// Six dots of radius 1 at the rect's centre offset by x ±2 and y -4, 0, +4.
void paint_grip_dots(const kavri::Painter& painter, const kavri::Rect& rect, kavri::Color color);

}  // namespace kavri_studio
