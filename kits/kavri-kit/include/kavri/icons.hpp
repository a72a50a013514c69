#pragma once
// The kit's vector icons: line icons on a 20 × 20 unit grid (y down, (10, 10)
// the centre), drawn each frame in the caller's colour, and the small plaques
// built on them. Angles are radians, 0 pointing right, growing clockwise.
//
// [UI thread]

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "kavri/color.hpp"
#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri/tone.hpp"

namespace kavri {

// 0..229 name an icon; 230..255 draw nothing (230 is the empty icon slot).
using IconId = std::uint8_t;
inline constexpr IconId kNoIcon = 230;
inline constexpr int kIconCount = 230;

// What one primitive call drew, in grid units: the points it was given (a
// curve's flattened points, a rectangle's two corners, a circle's centre) and
// its corner radius, stroke width or circle radius.
enum class IconShapeKind : std::uint8_t {
    OpenPolyline, ClosedPolyline, FilledPolygon, RoundLine, Arc, Ellipse, Cubic,
    Ring, Dot, RectInside, RectCentred, RectFilled,
};
struct IconShape {
    IconShapeKind kind = IconShapeKind::OpenPolyline;
    std::vector<Point> points;
    float size = 0.0f;
};

// One draw_icon call's mapping from grid units to the screen.
struct IconCanvas {
    const Painter* painter = nullptr;  // null: the canvas draws nothing
    float origin_x = 0.0f;             // screen position of grid point (0, 0)
    float origin_y = 0.0f;
    float stroke_width = 0.0f;         // pixels: unit × 1.42
    Color stroke_color;
    float unit = 0.0f;                 // pixels per grid unit: side / 20
    Color fill_color;
    std::vector<IconShape>* shapes = nullptr;  // when set, every drawing primitive appends its shape

    Point map(Point grid) const { return {origin_x + grid.x * unit, origin_y + grid.y * unit}; }
};

// The centred square of the rect's smaller side (a NaN width: the height);
// no painter when that side is not a positive finite number.
IconCanvas fit_icon_grid(const Painter& painter, const Rect& rect, Color color);

// Draws icon `id` centred in `rect`; nothing for an empty or non-finite rect
// or an id of 230 or more.
void draw_icon(IconId id, const Painter& painter, const Rect& rect, Color color);

// The icon of a file type by the path's extension, ASCII letters folded:
// audio 57, MIDI and notation 115, captures and JSON 56, documents and text
// 54, anything else (also no extension or no dot before it) 197.
IconId file_type_icon(std::string_view path);

// Family painters: each draws `id` and returns true when the id is in its range.
bool draw_icon_family_b(IconId id, const IconCanvas& canvas);  // 0..29: navigation, arrows, window actions
bool draw_layout_icons(IconId id, const IconCanvas& canvas);  // 30..49
bool draw_file_icons(IconId id, const IconCanvas& canvas);    // 50..73
bool draw_edit_icons(IconId id, const IconCanvas& canvas);    // 74..99
bool draw_media_icons(IconId id, const IconCanvas& canvas);   // 100..130
bool draw_status_icons(IconId id, const IconCanvas& canvas);  // 131..152
bool draw_tech_icons(IconId id, const IconCanvas& canvas);    // 153..176
bool draw_icon_family_a(IconId id, const IconCanvas& canvas);  // 177..194: charts, money, business objects
bool draw_system_icons(IconId id, const IconCanvas& canvas);  // 195..212
bool draw_social_icons(IconId id, const IconCanvas& canvas);  // 213..229

// Corners rounded with `radius` grid units: each corner becomes a 6-point arc
// whose tangent distance is at most 0.45 of either edge; nearly straight
// corners (|cos| > 0.996) stay sharp. The ends of an open path stay.
std::vector<Point> round_polyline_corners(std::span<const Point> points, bool closed, float radius);

// Drawing primitives; coordinates and lengths in grid units, colours from the canvas.
void icon_open_polyline(const IconCanvas& canvas, std::span<const Point> points, float corner_radius);
// Fewer than 3 points: nothing.
void icon_closed_polyline(const IconCanvas& canvas, std::span<const Point> points, float corner_radius);
// A convex outline, filled; fewer than 3 points: nothing.
void icon_filled_polygon(const IconCanvas& canvas, std::span<const Point> points, float corner_radius);
// A filled capsule of `width` grid units (a dot when the ends meet).
void icon_round_line(const IconCanvas& canvas, float x1, float y1, float x2, float y2, float width = 1.42f);
void icon_arc(const IconCanvas& canvas, float cx, float cy, float r, float start, float end, int segments = 10);
void icon_ellipse_arc(const IconCanvas& canvas, float cx, float cy, float rx, float ry, float start, float end,
                      int segments = 10);
void icon_ellipse(const IconCanvas& canvas, float cx, float cy, float rx, float ry, int segments = 24);
void icon_cubic(const IconCanvas& canvas, Point p0, Point p1, Point p2, Point p3, int segments = 10);
// Rounded rectangle outlines (stroke inside the edge, or centred on it) and fill.
void icon_rect_inside(const IconCanvas& canvas, float x0, float y0, float x1, float y1, float corner_radius);
void icon_rect_centered(const IconCanvas& canvas, float x0, float y0, float x1, float y1, float corner_radius);
void icon_rect_filled(const IconCanvas& canvas, float x0, float y0, float x1, float y1, float corner_radius);
// A filled dot of screen radius max(radius × unit, 0.75 px), and a stroked ring.
void icon_dot(const IconCanvas& canvas, float cx, float cy, float radius);
void icon_ring(const IconCanvas& canvas, float cx, float cy, float radius);

// What a badge shows: an icon, or a closure painting into the badge shrunk by 6 px.
using BadgeContent = std::variant<IconId, std::function<void(const Painter&, const Rect&)>>;

// A side × side tone plaque at the cursor of the current window, optionally
// with a spinner arc rotated by `phase` (0..1); returns its rect.
Rect paint_icon_badge(const ThemePalette& palette, const BadgeContent& content, float side, Tone tone, bool busy,
                      float phase);

// A 34 × 34 chip at the cursor with the icon in the tone's colour.
void paint_tone_icon(const ThemePalette& palette, IconId id, Tone tone);

struct IconLabelRow {
    IconId icon = kNoIcon;
    std::string_view text;
};
// A 13-point icon and an 11.5-point text on one line at the cursor.
void show_icon_label_row(const IconLabelRow& row, Color icon_color, Color text_color);

}  // namespace kavri
