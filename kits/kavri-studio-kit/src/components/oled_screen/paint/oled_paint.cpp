// The OLED screens' builders and painters.
//
//   builders ............ oled_screen_new and the with_ setters
//   lines and meters .... scan lines, grid columns, the two meters
//   meshes .............. trace, glow dot, glow line and highlight bar, curve band
//   grip dots
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "components/finite_setter.hpp"
#include "kavri/color_mix.hpp"
#include "kavri_studio/oled_screen.hpp"

namespace kavri_studio {

namespace {

using kavri::Color;
using kavri::MeshVertex;
using kavri::Point;
using kavri::Rect;

constexpr float kLineTint = 0.55f;  // gamma factor of scan lines and grid columns
// Shared cut-off: the meters, glow dot, glow line and curve band draw nothing at or below it.
constexpr float kMinLevel = 0.002f;

struct Zone {
    float start;
    float end;
};
// Each zone starts where the one before it ends, so the fills join without a gap. The index also
// picks the zone's colour, so the order must stay low, middle, high.
constexpr std::array<Zone, 3> kMeterZones = {Zone{0.0f, 0.72f}, Zone{0.72f, 0.9f}, Zone{0.9f, 1.0f}};

// The three zones filled up to `level`, upward or rightward. Nothing for a
// level of 0.002 or less (or NaN) or an extent of 1 point or less.
void paint_meter(const kavri::Painter& painter, const Rect& rect, float level, std::array<Color, 3> colors,
                 float strength, bool vertical) {
    const float extent = vertical ? rect.height() : rect.width();
    if (std::isnan(level) || !(level > kMinLevel) || !(extent > 1.0f)) {
        return;
    }
    for (std::size_t z = 0; z < kMeterZones.size(); ++z) {
        const Zone zone = kMeterZones[z];
        if (!(zone.start < level)) {
            continue;
        }
        // At level 0.8 and an extent of 100 the first zone fills 0 to 72 and the second 72 to 80,
        // while the third is skipped because it starts at 0.9. A level above 1 stops at the last
        // zone's end, inside the rect.
        const float from = zone.start * extent;
        const float to = std::min(zone.end, level) * extent;
        // Screen y grows downward, so a vertical fill is measured up from the bottom and the
        // larger offset becomes the top edge.
        const Rect fill = vertical ? Rect{rect.left, rect.bottom - to, rect.right, rect.bottom - from}
                                   : Rect{rect.left + from, rect.top, rect.left + to, rect.bottom};
        painter.fill_rect(fill, kavri::CornerRadius::same(1), kavri::scale_linear(colors[z], strength));
    }
}

// Six vertices in three columns (transparent, `centre`, transparent) over
// y - half .. y + half, with the tapers at each end.
void paint_tapered_line(const kavri::Painter& painter, const Rect& rect, float taper, float y, float half,
                        Color centre) {
    // The colour is interpolated between the columns, so the line is brightest in the middle and
    // fades towards both ends. The mesh starts and stops one taper inside the rect.
    const float mid = (rect.left + rect.right) * 0.5f;
    const std::array<MeshVertex, 6> vertices = {
        MeshVertex{{rect.left + taper, y - half}, kavri::kTransparent},
        MeshVertex{{rect.left + taper, y + half}, kavri::kTransparent},
        MeshVertex{{mid, y - half}, centre},
        MeshVertex{{mid, y + half}, centre},
        MeshVertex{{rect.right - taper, y - half}, kavri::kTransparent},
        MeshVertex{{rect.right - taper, y + half}, kavri::kTransparent},
    };
    // Two quads of two triangles each, sharing the middle column's vertices 2 and 3.
    static constexpr std::array<std::uint32_t, 12> kIndices = {0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4};
    painter.mesh(vertices, kIndices);
}

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(Point a, float k) { return {a.x * k, a.y * k}; }
float length(Point p) { return std::hypot(p.x, p.y); }

// The segment's direction turned by 90 degrees, with length 1: from (0, 0) to (10, 0) it is (0,
// 1), which points down on screen. Points that nearly coincide have no usable direction and get a
// fixed normal, which avoids a division by almost zero.
Point segment_normal(Point from, Point to) {
    const Point d = to - from;
    const float len = length(d);
    return len <= 1e-4f ? Point{0.0f, -1.0f} : Point{-d.y / len, d.x / len};
}

// The band's offset direction at point `i`, scaled by its mitre.
Point curve_band_normal(std::span<const Point> points, std::size_t i) {
    // Needs at least two points, because the ends read points[1] and points[n - 2];
    // paint_oled_curve_band checks this before calling.
    const std::size_t n = points.size();
    if (i == 0) {
        return segment_normal(points[0], points[1]);
    }
    if (i + 1 == n) {
        return segment_normal(points[n - 2], points[n - 1]);
    }
    const Point incoming = segment_normal(points[i - 1], points[i]);
    const Point outgoing = segment_normal(points[i], points[i + 1]);
    const Point sum = incoming + outgoing;
    const float len = length(sum);
    // The normals cancel where the curve turns straight back on itself. There is no direction
    // between them then, so the incoming one is used.
    if (len <= 1e-4f) {
        return incoming;
    }
    const Point u = sum * (1.0f / len);
    // The cosine of half the turn. Dividing by it keeps the band equally wide through a bend: a
    // right-angle turn gives 0.707 and a factor of 1.41. The cap of 1.65 stops sharp turns from
    // growing spikes; the floor of 0.45 only keeps the divisor away from zero, as 1 / 0.45 is
    // already above the cap.
    const float cosine = std::abs(incoming.x * u.x + incoming.y * u.y);
    return u * std::min(1.0f / std::max(cosine, 0.45f), 1.65f);
}

}  // namespace

// The other fields keep their defaults. The setters below take and return the spec by value, so
// calls can be nested and the caller's own copy changes only when the result is assigned.
OledScreenSpec oled_screen_new(Color accent) {
    OledScreenSpec spec;
    spec.accent = accent;
    return spec;
}

// Sizes below 48 × 24 are raised to it and there is no upper limit. One non-finite value leaves
// both fields as they were.
OledScreenSpec oled_screen_with_size(OledScreenSpec spec, float width, float height) {
    detail::set_finite_pair(spec.width, width, 48.0f, spec.height, height, 24.0f);
    return spec;
}

OledScreenSpec oled_screen_with_height(OledScreenSpec spec, float height) {
    // The open upper end still does not let an infinite height in, because only finite values are
    // written.
    detail::set_finite_clamped(spec.height, height, 24.0f, detail::kNoCeiling);
    return spec;
}

OledScreenSpec oled_screen_with_radius(OledScreenSpec spec, float radius) {
    detail::set_finite_clamped(spec.corner_radius, radius, 0.0f, 18.0f);
    return spec;
}

OledScreenSpec oled_screen_with_glow(OledScreenSpec spec, float glow) {
    detail::set_finite_clamped(spec.glow, glow, 0.0f, 1.0f);
    return spec;
}

OledScreenSpec oled_screen_with_padding(OledScreenSpec spec, float x, float y) {
    detail::set_finite_pair(spec.padding_x, x, 0.0f, spec.padding_y, y, 0.0f);
    return spec;
}

void paint_oled_scanlines(const kavri::Painter& painter, const Rect& rect, Color color) {
    const kavri::Stroke stroke{1.0f, kavri::scale_channels(color, kLineTint)};
    // Steps up from the bottom edge and stops 2 points short of the top: a rect from 0 to 30 gets
    // lines at 23, 16 and 9. The lines therefore stay put when only the top edge moves.
    for (float y = rect.bottom - 7.0f; y > rect.top + 2.0f; y -= 7.0f) {
        painter.line({rect.left, y}, {rect.right, y}, stroke);
    }
}

void paint_oled_columns(const kavri::Painter& painter, const Rect& rect, Color color) {
    const kavri::Stroke stroke{1.0f, kavri::scale_channels(color, kLineTint)};
    // Counted from the left edge in the same way: a rect from 0 to 30 gets columns at 7, 14 and
    // 21, and 28 is dropped as too close to the right edge.
    for (float x = rect.left + 7.0f; x < rect.right - 2.0f; x += 7.0f) {
        painter.line({x, rect.top}, {x, rect.bottom}, stroke);
    }
}

void paint_oled_vertical_meter(const kavri::Painter& painter, const Rect& rect, float level, Color low, Color middle,
                               Color high, float strength) {
    paint_meter(painter, rect, level, {low, middle, high}, strength, true);
}

void paint_oled_horizontal_meter(const kavri::Painter& painter, const Rect& rect, float level, Color low, Color middle,
                                 Color high, float strength) {
    paint_meter(painter, rect, level, {low, middle, high}, strength, false);
}

void paint_oled_trace(const kavri::Painter& painter, std::span<const Point> points, float baseline_y, Color start,
                      Color end, float top_strength, float bottom_strength) {
    const std::size_t n = points.size();
    // A strip needs two points, and with a single one the colour step below would divide by n - 1
    // = 0.
    if (n < 2) {
        return;
    }
    const float top = std::clamp(top_strength, 0.0f, 1.0f);
    const float bottom = std::clamp(bottom_strength, 0.0f, 1.0f);
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
    vertices.reserve(2 * n);
    indices.reserve(6 * (n - 1));
    for (std::size_t i = 0; i < n; ++i) {
        const Color c = kavri::mix_color(start, end, static_cast<float>(i) / static_cast<float>(n - 1));
        // Two vertices per point: 2i on the curve and 2i + 1 straight below or above it on the
        // baseline. The index loop depends on this order.
        vertices.push_back({points[i], kavri::scale_linear(c, top)});
        vertices.push_back({{points[i].x, baseline_y}, kavri::scale_linear(c, bottom)});
    }
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        const std::uint32_t v = 2 * i;
        // Two triangles fill the area between point i and the next: for i = 1 they are 2, 3, 4 and
        // 3, 5, 4.
        indices.insert(indices.end(), {v, v + 1, v + 2, v + 1, v + 3, v + 2});
    }
    painter.mesh(vertices, indices);
}

// Builds the glow from a centre, an inner ring at 52 % of the radius and a transparent rim. The
// strength falls from 0.44 to 0.16 and then to nothing, so the middle looks brighter than a single
// even slope would make it.
void paint_oled_glow_dot(const kavri::Painter& painter, Point centre, float radius, Color color, float level) {
    if (!(radius > 1.0f) || !(level > kMinLevel)) {
        return;
    }
    constexpr std::uint32_t kSegments = 28;
    const float l = std::min(level, 1.0f);
    const Color inner = kavri::scale_linear(color, 0.16f * l);
    // The centre is vertex 0, followed by an inner and an outer vertex per segment, 57 in all.
    // Each segment takes three triangles, hence nine indices.
    std::array<MeshVertex, 1 + 2 * kSegments> vertices;
    std::array<std::uint32_t, 9 * kSegments> indices;
    vertices[0] = {centre, kavri::scale_linear(color, 0.44f * l)};
    for (std::uint32_t k = 0; k < kSegments; ++k) {
        const double angle = static_cast<double>(k) / kSegments * 2.0 * std::numbers::pi;
        const Point dir{static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
        vertices[1 + 2 * k] = {centre + dir * (0.52f * radius), inner};
        vertices[2 + 2 * k] = {centre + dir * radius, kavri::kTransparent};
    }
    for (std::uint32_t k = 0; k < kSegments; ++k) {
        // The last segment wraps to the first, which closes the ring without repeating vertices.
        const std::uint32_t next = (k + 1) % kSegments;
        const std::uint32_t in = 1 + 2 * k;
        const std::uint32_t out = 2 + 2 * k;
        const std::uint32_t in_next = 1 + 2 * next;
        const std::uint32_t out_next = 2 + 2 * next;
        // The first triangle belongs to the fan around the centre, the other two form the quad
        // between the rings.
        const std::array<std::uint32_t, 9> triangles = {0, in, in_next, in, out, in_next, in_next, out, out_next};
        std::copy(triangles.begin(), triangles.end(), indices.begin() + 9 * k);
    }
    painter.mesh(vertices, indices);
}

void paint_oled_glow_line(const kavri::Painter& painter, const Rect& rect, Color color, float strength) {
    if (!(strength > kMinLevel)) {
        return;
    }
    const float w = rect.width();
    // 8 % of the width, within 8 to 18: a width of 200 gives 16. More than 4 points must remain
    // between the tapers, so a rect 20 points wide or less draws nothing.
    const float taper = std::clamp(0.08f * w, 8.0f, 18.0f);
    if (!(w > 2.0f * taper + 4.0f)) {
        return;
    }
    paint_tapered_line(painter, rect, taper, rect.top + 1.0f, 0.55f, kavri::scale_linear(color, std::min(strength, 1.0f)));
}

void paint_oled_highlight_bar(const kavri::Painter& painter, const Rect& rect, Color color, float strength) {
    const float w = rect.width();
    // Without a lower bound the taper shrinks with the rect, so bars down to about 6 points wide
    // still draw; a width of 60 gives 9. The strength is passed on as given, so its range is up to
    // the caller.
    const float taper = std::min(0.15f * w, 14.0f);
    if (!(w > 2.0f * taper + 4.0f)) {
        return;
    }
    paint_tapered_line(painter, rect, taper, rect.top + 0.9f, 0.8f, kavri::scale_linear(color, strength));
}

// Draws the curve as a line with soft edges. Each point gets four vertices across it along
// curve_band_normal, and neighbouring points are joined into a coloured core with a fading strip
// on either side.
void paint_oled_curve_band(const kavri::Painter& painter, std::span<const Point> points, Color start, Color end,
                           float core_half_width, float feather_width, float strength) {
    const std::size_t n = points.size();
    if (n < 2 || !(strength > kMinLevel)) {
        return;
    }
    const float s = std::min(strength, 1.0f);
    const float c = core_half_width;
    // Measured from the curve itself, not from the core's edge: a core of 1 and a feather of 2 put
    // the transparent edge 3 points out.
    const float f = c + feather_width;
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
    vertices.reserve(4 * n);
    indices.reserve(18 * (n - 1));
    for (std::size_t i = 0; i < n; ++i) {
        const Point normal = curve_band_normal(points, i);
        const Color color =
            kavri::scale_linear(kavri::mix_color(start, end, static_cast<float>(i) / static_cast<float>(n - 1)), s);
        vertices.push_back({points[i] + normal * f, kavri::kTransparent});
        vertices.push_back({points[i] + normal * c, color});
        vertices.push_back({points[i] - normal * c, color});
        vertices.push_back({points[i] - normal * f, kavri::kTransparent});
    }
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        // The three strips between two points: feather, core, feather. Vertex 4i + j is the j-th
        // across point i, so a and b face each other on neighbouring points.
        for (std::uint32_t j = 0; j < 3; ++j) {
            const std::uint32_t a = 4 * i + j;
            const std::uint32_t b = 4 * (i + 1) + j;
            indices.insert(indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    }
    painter.mesh(vertices, indices);
}

void paint_grip_dots(const kavri::Painter& painter, const Rect& rect, Color color) {
    const Point centre{(rect.left + rect.right) * 0.5f, (rect.top + rect.bottom) * 0.5f};
    // Two columns and three rows, 4 points apart both ways. The rect only supplies the centre; the
    // dots do not scale with it.
    for (const float dx : {-2.0f, 2.0f}) {
        for (const float dy : {-4.0f, 0.0f, 4.0f}) {
            painter.fill_circle({centre.x + dx, centre.y + dy}, 1.0f, color);
        }
    }
}

}  // namespace kavri_studio
