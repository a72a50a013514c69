/*
 * Turns icon drawing calls given in grid coordinates into Dear ImGui draw lists and painter calls.
 * The icon_ functions leave without a trace when the canvas has no painter. Otherwise they record
 * the shape in unmapped grid coordinates before testing whether its colour is visible, so a fully
 * transparent icon still yields shapes. Only then are corners rounded, points mapped through
 * canvas.map and sizes scaled by canvas.unit, so rounding and curve sampling work in grid units,
 * whatever the icon's size on the screen.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "kavri/icons.hpp"

namespace kavri {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Keeps count and order, one screen point for each grid point, so an outline that is convex or
// closed by convention reaches ImGui in the sequence it was written.
std::vector<ImVec2> to_screen(const IconCanvas& canvas, std::span<const Point> points) {
    std::vector<ImVec2> screen;
    screen.reserve(points.size());
    for (const Point p : points) {
        const Point s = canvas.map(p);
        screen.push_back({s.x, s.y});
    }
    return screen;
}

// A width of zero, a negative width and NaN all count as no stroke, since the comparison is false
// for each.
bool has_stroke(const IconCanvas& canvas) { return canvas.stroke_width > 0.0f && canvas.stroke_color.a != 0; }

// An open path on the screen with round caps when the colour is opaque.
void stroke_icon_path(const IconCanvas& canvas, const std::vector<ImVec2>& screen) {
    // The size test also protects front() and back() below, which must not be called on an empty
    // vector.
    if (screen.size() < 2 || !has_stroke(canvas)) {
        return;
    }
    ImDrawList& list = canvas.painter->draw_list();
    list.AddPolyline(screen.data(), static_cast<int>(screen.size()), to_imgui_color(canvas.stroke_color),
                     ImDrawFlags_None, canvas.stroke_width);
    // A cap is a full disc centred on the end point, so half of it lies over the line. A
    // translucent colour would blend twice there and show a darker spot, so caps are left out
    // unless the stroke is opaque.
    if (canvas.stroke_color.a == 255) {
        const float r = canvas.stroke_width / 2.0f;
        canvas.painter->fill_circle({screen.front().x, screen.front().y}, r, canvas.fill_color);
        canvas.painter->fill_circle({screen.back().x, screen.back().y}, r, canvas.fill_color);
    }
}

// ImGui draws the edge from the last point back to the first, so callers pass the outline without
// repeating its first point.
void stroke_closed(const IconCanvas& canvas, const std::vector<ImVec2>& screen) {
    if (screen.size() < 3 || !has_stroke(canvas)) {
        return;
    }
    canvas.painter->draw_list().AddPolyline(screen.data(), static_cast<int>(screen.size()),
                                            to_imgui_color(canvas.stroke_color), ImDrawFlags_Closed,
                                            canvas.stroke_width);
}

// Returns n + 1 points with both ends included. n must be positive because it divides the sweep;
// the callers raise it to at least 4 or 12. From 0 to π with n = 4 the angles are 0, π/4, π/2,
// 3π/4 and π.
std::vector<Point> curve_points(float cx, float cy, float rx, float ry, float start, float end, int n) {
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const float a = start + (end - start) * static_cast<float>(i) / static_cast<float>(n);
        points.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return points;
}

// Rounds to whole pixels: radius 2 at 0.8 pixels per unit gives 1.6, so 2. NaN and infinity become
// 0 before the cast, since converting them to an integer is undefined.
std::uint8_t corner_pixels(const IconCanvas& canvas, float radius) {
    const float r = std::round(radius * canvas.unit);
    return static_cast<std::uint8_t>(std::isfinite(r) ? std::clamp(r, 0.0f, 127.0f) : 0.0f);
}

// Copies the points, so the caller's list may be temporary. What size holds depends on the kind: a
// corner radius for polylines and rectangles, a width for round lines, the x radius for arcs and
// ellipses, and 0 for cubics.
void record(const IconCanvas& canvas, IconShapeKind kind, std::span<const Point> points, float size) {
    if (canvas.shapes != nullptr) {
        canvas.shapes->push_back({kind, {points.begin(), points.end()}, size});
    }
}

// Lets callers write points as a braced list. The list's array lives until the call ends, and the
// points are copied by then.
void record(const IconCanvas& canvas, IconShapeKind kind, std::initializer_list<Point> points, float size) {
    record(canvas, kind, std::span<const Point>(points.begin(), points.size()), size);
}

// Maps just two opposite corners and does not sort them, so x0, y0 should be the smaller pair.
Rect grid_rect(const IconCanvas& canvas, float x0, float y0, float x1, float y1) {
    const Point a = canvas.map({x0, y0});
    const Point b = canvas.map({x1, y1});
    return {a.x, a.y, b.x, b.y};
}

}  // namespace

// Replaces each corner by a six-point arc that touches both edges. The arc touches them at
// distance t from the corner, and its centre lies on the bisector at r / sin(half). For a right
// angle with long edges and radius 1, half is 45°, so t = 1, r = 1 and the centre is 1.414 from
// the corner. Corners too flat, too sharp or too small for an arc stay as single points.
std::vector<Point> round_polyline_corners(std::span<const Point> points, bool closed, float radius) {
    std::vector<Point> out;
    const std::size_t n = points.size();
    // Written as a negated comparison so that NaN also returns the points unchanged.
    if (n < 3 || !(radius > 0.02f)) {
        out.assign(points.begin(), points.end());
        return out;
    }
    out.reserve(n * 6);
    for (std::size_t i = 0; i < n; ++i) {
        const Point p = points[i];
        if (!closed && (i == 0 || i + 1 == n)) {
            out.push_back(p);
            continue;
        }
        // Adding n before subtracting 1 keeps the unsigned index from wrapping below zero at i =
        // 0. Only closed outlines reach the wrap-around, as open ends were copied above.
        const Point a = points[(i + n - 1) % n];
        const Point b = points[(i + 1) % n];
        const float la = std::hypot(a.x - p.x, a.y - p.y);
        const float lb = std::hypot(b.x - p.x, b.y - p.y);
        // A repeated neighbour gives an edge without direction, and dividing by its length would
        // spread infinities or NaN.
        if (la < 0.0001f || lb < 0.0001f) {
            out.push_back(p);
            continue;
        }
        const Point u{(a.x - p.x) / la, (a.y - p.y) / la};
        const Point v{(b.x - p.x) / lb, (b.y - p.y) / lb};
        // Rounding can push the dot product slightly past 1, where acos returns NaN.
        const float c = std::clamp(u.x * v.x + u.y * v.y, -1.0f, 1.0f);
        // Within about 5° of a straight line (c near -1) or of a full fold back (c near 1) there
        // is no useful arc to fit.
        if (std::fabs(c) > 0.996f) {
            out.push_back(p);
            continue;
        }
        const float half = std::acos(c) / 2.0f;
        const float tan_half = std::tan(half);
        const float sin_half = std::sin(half);
        if (std::fabs(tan_half) < 0.0001f || std::fabs(sin_half) < 0.0001f) {
            out.push_back(p);
            continue;
        }
        // Each arc may use at most 45% of an edge, so the arcs at both ends of a short edge never
        // meet. With a right angle, radius 2 and edges 2 long, t falls from 2 to 0.9. The radius
        // is then worked out again from t, or the arc would no longer touch the edges.
        const float t = std::min({radius / tan_half, 0.45f * la, 0.45f * lb});
        const float r = tan_half * t;
        const Point w{u.x + v.x, u.y + v.y};
        const float lw = std::hypot(w.x, w.y);
        if (r < 0.03f || lw < 0.0001f) {
            out.push_back(p);
            continue;
        }
        const float d = r / sin_half;
        const Point centre{p.x + w.x / lw * d, p.y + w.y / lw * d};
        const float s = std::atan2(p.y + u.y * t - centre.y, p.x + u.x * t - centre.x);
        float sweep = std::atan2(p.y + v.y * t - centre.y, p.x + v.x * t - centre.x) - s;
        // The difference of two atan2 results can be almost a full turn off. From 3.0 to -3.0 it
        // is -6.0, and adding 2π gives the short way, 0.28. A corner's arc is always less than
        // half a turn, so the short way is the right one.
        if (sweep > kPi) {
            sweep -= 2.0f * kPi;
        } else if (sweep < -kPi) {
            sweep += 2.0f * kPi;
        }
        // k = 0 and k = 5 fall on the two touching points, so the arc joins the straight edges
        // without a gap.
        for (int k = 0; k <= 5; ++k) {
            const float angle = s + sweep * static_cast<float>(k) / 5.0f;
            out.push_back({centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)});
        }
    }
    return out;
}

// The record keeps the points as given, before rounding. Fewer than two points are recorded but
// draw nothing.
void icon_open_polyline(const IconCanvas& canvas, std::span<const Point> points, float corner_radius) {
    if (canvas.painter == nullptr) {
        return;
    }
    record(canvas, IconShapeKind::OpenPolyline, points, corner_radius);
    stroke_icon_path(canvas, to_screen(canvas, round_polyline_corners(points, false, corner_radius)));
}

void icon_closed_polyline(const IconCanvas& canvas, std::span<const Point> points, float corner_radius) {
    if (canvas.painter == nullptr || points.size() < 3) {
        return;
    }
    record(canvas, IconShapeKind::ClosedPolyline, points, corner_radius);
    stroke_closed(canvas, to_screen(canvas, round_polyline_corners(points, true, corner_radius)));
}

// The points must form a convex outline, as ImGui's convex fill does not handle dents. Outlines
// with inward corners belong in icon_closed_polyline.
void icon_filled_polygon(const IconCanvas& canvas, std::span<const Point> points, float corner_radius) {
    if (canvas.painter == nullptr || points.size() < 3) {
        return;
    }
    record(canvas, IconShapeKind::FilledPolygon, points, corner_radius);
    if (canvas.fill_color.a == 0) {
        return;
    }
    const std::vector<ImVec2> screen = to_screen(canvas, round_polyline_corners(points, true, corner_radius));
    canvas.painter->draw_list().AddConvexPolyFilled(screen.data(), static_cast<int>(screen.size()),
                                                    to_imgui_color(canvas.fill_color));
}

// Draws the line as one filled capsule in the fill colour. Line and caps are a single polygon, so
// a translucent colour blends evenly over its whole length.
void icon_round_line(const IconCanvas& canvas, float x1, float y1, float x2, float y2, float width) {
    if (canvas.painter == nullptr) {
        return;
    }
    record(canvas, IconShapeKind::RoundLine, {{x1, y1}, {x2, y2}}, width);
    if (canvas.fill_color.a == 0) {
        return;
    }
    const Point a = canvas.map({x1, y1});
    const Point b = canvas.map({x2, y2});
    // The floor keeps thin lines visible at small sizes: width 1.42 at 0.5 pixels per unit gives
    // 0.355, raised to 0.45.
    const float r = std::max(width * canvas.unit / 2.0f, 0.45f);
    // A line this short has no dependable direction, so a disc takes its place.
    if (std::hypot(b.x - a.x, b.y - a.y) < 0.001f) {
        canvas.painter->fill_circle(a, r, canvas.fill_color);
        return;
    }
    const float theta = std::atan2(b.y - a.y, b.x - a.x);
    ImVec2 capsule[14];
    // Seven points in 30° steps form the half circle around b, and seven more the one around a.
    // For a line pointing right, the first half runs from -90° through 0° to 90° and the second
    // from 90° to 270°. Filling both halves in this order keeps the outline convex.
    for (int k = 0; k < 7; ++k) {
        const float around_b = theta - kPi / 2.0f + static_cast<float>(k) * kPi / 6.0f;
        const float around_a = theta + kPi / 2.0f + static_cast<float>(k) * kPi / 6.0f;
        capsule[k] = {b.x + r * std::cos(around_b), b.y + r * std::sin(around_b)};
        capsule[k + 7] = {a.x + r * std::cos(around_a), a.y + r * std::sin(around_a)};
    }
    canvas.painter->draw_list().AddConvexPolyFilled(capsule, 14, to_imgui_color(canvas.fill_color));
}

void icon_arc(const IconCanvas& canvas, float cx, float cy, float r, float start, float end, int segments) {
    icon_ellipse_arc(canvas, cx, cy, r, r, start, end, std::max(segments, 4));
}

void icon_ellipse_arc(const IconCanvas& canvas, float cx, float cy, float rx, float ry, float start, float end,
                      int segments) {
    if (canvas.painter == nullptr) {
        return;
    }
    const std::vector<Point> points = curve_points(cx, cy, rx, ry, start, end, std::max(segments, 4));
    record(canvas, IconShapeKind::Arc, points, rx);
    stroke_icon_path(canvas, to_screen(canvas, points));
}

void icon_ellipse(const IconCanvas& canvas, float cx, float cy, float rx, float ry, int segments) {
    if (canvas.painter == nullptr) {
        return;
    }
    const int n = std::max(segments, 12);
    std::vector<Point> points = curve_points(cx, cy, rx, ry, 0.0f, 2.0f * kPi, n);
    // Recorded before the repeated point is dropped, so the shape holds n + 1 points while the
    // stroke uses n.
    record(canvas, IconShapeKind::Ellipse, points, rx);
    points.pop_back();  // the last point repeats the first
    stroke_closed(canvas, to_screen(canvas, points));
}

void icon_cubic(const IconCanvas& canvas, Point p0, Point p1, Point p2, Point p3, int segments) {
    if (canvas.painter == nullptr) {
        return;
    }
    const int n = std::max(segments, 8);
    std::vector<Point> points;
    for (int i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const float s = 1.0f - t;
        // The four weights add up to 1. At t = 0 only p0 counts and at t = 1 only p3, so the curve
        // starts and ends exactly there; at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
        const float b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
        points.push_back({b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x, b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y});
    }
    record(canvas, IconShapeKind::Cubic, points, 0.0f);
    stroke_icon_path(canvas, to_screen(canvas, points));
}

// The stroke stays within the given rectangle, while icon_rect_centered lets half of its width
// reach outside.
void icon_rect_inside(const IconCanvas& canvas, float x0, float y0, float x1, float y1, float corner_radius) {
    if (canvas.painter == nullptr) {
        return;
    }
    record(canvas, IconShapeKind::RectInside, {{x0, y0}, {x1, y1}}, corner_radius);
    canvas.painter->stroke_rect(grid_rect(canvas, x0, y0, x1, y1), CornerRadius::same(corner_pixels(canvas, corner_radius)),
                                {canvas.stroke_width, canvas.stroke_color}, StrokeSide::Inside);
}

void icon_rect_centered(const IconCanvas& canvas, float x0, float y0, float x1, float y1, float corner_radius) {
    if (canvas.painter == nullptr) {
        return;
    }
    record(canvas, IconShapeKind::RectCentred, {{x0, y0}, {x1, y1}}, corner_radius);
    canvas.painter->stroke_rect(grid_rect(canvas, x0, y0, x1, y1), CornerRadius::same(corner_pixels(canvas, corner_radius)),
                                {canvas.stroke_width, canvas.stroke_color}, StrokeSide::Middle);
}

void icon_rect_filled(const IconCanvas& canvas, float x0, float y0, float x1, float y1, float corner_radius) {
    if (canvas.painter == nullptr) {
        return;
    }
    record(canvas, IconShapeKind::RectFilled, {{x0, y0}, {x1, y1}}, corner_radius);
    canvas.painter->fill_rect(grid_rect(canvas, x0, y0, x1, y1), CornerRadius::same(corner_pixels(canvas, corner_radius)),
                              canvas.fill_color);
}

void icon_dot(const IconCanvas& canvas, float cx, float cy, float radius) {
    if (canvas.painter == nullptr) {
        return;
    }
    record(canvas, IconShapeKind::Dot, {{cx, cy}}, radius);
    // The smallest radius is 0.75 pixels: a 0.7 dot at 0.8 pixels per unit would be 0.56 and fade
    // away.
    canvas.painter->fill_circle(canvas.map({cx, cy}), std::max(radius * canvas.unit, 0.75f), canvas.fill_color);
}

void icon_ring(const IconCanvas& canvas, float cx, float cy, float radius) {
    if (canvas.painter == nullptr || !(radius > 0.0f)) {
        return;
    }
    record(canvas, IconShapeKind::Ring, {{cx, cy}}, radius);
    if (!has_stroke(canvas)) {
        return;
    }
    const Point c = canvas.map({cx, cy});
    // A segment count of 0 lets ImGui choose one to suit the radius.
    canvas.painter->draw_list().AddCircle({c.x, c.y}, radius * canvas.unit, to_imgui_color(canvas.stroke_color), 0,
                                          canvas.stroke_width);
}

}  // namespace kavri
