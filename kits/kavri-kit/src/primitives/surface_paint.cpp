/*
 * Paints the surfaces of the kit's widgets: backgrounds, row frames, top highlights, shadows,
 * focus rings and rounded vertical gradients. The functions keep no state and hand their shapes to
 * the given Painter in back-to-front order. Several return without painting when the rectangle is
 * too small or the colour has zero alpha. The gradient is the one shape built here as a triangle
 * mesh; the others use the painter's own lines, fills, strokes and shadows.
 */
#include "kavri/surface_paint.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "kavri/color_mix.hpp"

namespace kavri {

namespace {

// Capping at 255 matters because a plain cast would wrap: 254 + 2 would become 0 and turn a round
// corner square. Only the upper end is held, so d must not take r below zero.
std::uint8_t saturating_add(std::uint8_t r, int d) { return static_cast<std::uint8_t>(std::min(255, r + d)); }

}  // namespace

void paint_inner_highlight(const Painter& painter, const Rect& rect, CornerRadius radius, Color color) {
    if (color.a == 0 || rect.width() <= 4.0f || rect.height() <= 3.0f) {
        return;
    }
    const float left = rect.left + std::max<float>(radius.nw, 2.0f);
    const float right = rect.right - std::max<float>(radius.ne, 2.0f);
    // The corner radii, at least 2 points each, are cut off so the line stays on the straight part
    // of the edge. A rectangle 20 wide with radii of 10 has nothing left and gets no line.
    if (right - left <= 2.0f) {
        return;
    }
    // The channels are unmultiplied first so that the lower alpha can be applied to the plain
    // colour; alpha 24, for instance, becomes 13.
    const Color straight = unmultiplied(color);
    const auto alpha = static_cast<std::uint8_t>(std::max(1.0f, std::round(color.a * 0.55f)));
    const Color line = color_from_unmultiplied(straight.r, straight.g, straight.b, alpha);
    painter.line({left, rect.top + 1.0f}, {right, rect.top + 1.0f}, {1.0f, line});
}

void fill_window_background(const Painter& painter, const Rect& rect, bool dark) {
    painter.fill_rect(rect, {}, dark ? Color::rgb(0x0D0E12) : Color::rgb(0xF1F3F7));
}

void paint_top_highlight(const Painter& painter, const Rect& rect, CornerRadius radius, bool dark) {
    paint_inner_highlight(painter, rect, radius, color_from_unmultiplied(255, 255, 255, dark ? 24 : 150));
}

void paint_row_frame(const Painter& painter, const ThemePalette& palette, const Rect& rect, bool hovered,
                     bool active) {
    // Active wins over hovered, and a row that is neither is left unpainted.
    if (active) {
        painter.fill_rect(rect, CornerRadius::same(8), mix_color(palette.raised, palette.accent, 0.3f));
    } else if (hovered) {
        painter.fill_rect(rect, CornerRadius::same(8), mix_color(palette.raised, palette.control, 0.48f));
    }
}

void paint_shadow(const Painter& painter, const Rect& rect, CornerRadius radius, const Shadow& shadow) {
    if (rect.width() <= 1.0f || rect.height() <= 1.0f || shadow.color.a == 0) {
        return;
    }
    painter.shadow(rect, radius, shadow);
}

void paint_focus_ring(const Painter& painter, const Rect& rect, CornerRadius radius, Color color) {
    const CornerRadius halo_radius{saturating_add(radius.nw, 2), saturating_add(radius.ne, 2),
                                   saturating_add(radius.sw, 2), saturating_add(radius.se, 2)};
    const Color halo = color_from_unmultiplied(color.r, color.g, color.b, 44);
    // The halo starts 1.5 points out and is 3 points wide, so the ring reaches 4.5 points beyond
    // the rectangle. Clip areas need that much room.
    painter.stroke_rect(rect.expanded(1.5f), halo_radius, {3.0f, halo}, StrokeSide::Outside);
    painter.stroke_rect(rect, radius, {1.5f, color}, StrokeSide::Inside);
}

void paint_gradient_rect(const Painter& painter, const Rect& rect, CornerRadius radius, Color top, Color bottom) {
    const float w = rect.width();
    const float h = rect.height();
    // Written as a negated comparison so that a NaN size is rejected too.
    if (!(w > 0.5f) || !(h > 0.5f)) {
        return;
    }
    if (top == bottom) {
        painter.fill_rect(rect, radius, top);
        return;
    }
    constexpr float pi = std::numbers::pi_v<float>;
    // No radius may exceed half the shorter side, or the corner arcs would overlap.
    const float o = std::max(std::min(w, h) / 2.0f, 0.0f);
    const float nw = std::min<float>(radius.nw, o), ne = std::min<float>(radius.ne, o);
    const float sw = std::min<float>(radius.sw, o), se = std::min<float>(radius.se, o);
    const float rt = std::max(nw, ne);
    const float rb = std::max(sw, se);

    std::vector<float> rows;
    rows.reserve(49);
    if (rt > 0.5f) {
        for (int j = 0; j <= 8; ++j) {
            // Rows follow equal angles of the arc, so they crowd where the edge curves most. For a
            // radius of 8, j = 0 gives the top edge and j = 8 gives 8 points below it.
            rows.push_back(rect.top + (1.0f - std::cos(j * pi / 16.0f)) * rt);
        }
    } else {
        rows.push_back(rect.top);
    }
    const float d = std::min(rect.top + rt, (rect.top + rect.bottom) / 2.0f);
    const float e = std::max(d, rect.bottom - rb);
    // The straight part gets 31 inner rows because vertex colours blend linearly, while the
    // gradient is a curve. With 9 rows for each arc that makes the 49 reserved above.
    if (e - d > 1.0f) {
        for (int j = 1; j <= 31; ++j) {
            rows.push_back(d + (e - d) * j / 32.0f);
        }
    }
    if (rb > 0.5f) {
        for (int j = 0; j <= 8; ++j) {
            rows.push_back(rect.bottom - (1.0f - std::sin(j * pi / 16.0f)) * rb);
        }
    } else {
        rows.push_back(rect.bottom);
    }
    std::sort(rows.begin(), rows.end());
    std::vector<float> kept;
    kept.reserve(rows.size());
    for (float y : rows) {
        // Nearly equal rows would give sliver triangles. With a radius of 2, the second arc row
        // lies 0.038 below the top and is dropped.
        if (kept.empty() || y - kept.back() >= 0.05f) {
            kept.push_back(y);
        }
    }
    if (kept.size() < 2) {
        painter.fill_rect(rect, radius, top);
        return;
    }

    const float centre_x = (rect.left + rect.right) / 2.0f;
    const auto channel = [](std::uint8_t a, std::uint8_t b, float s) {
        return static_cast<std::uint8_t>(std::clamp(std::round(a + (float(b) - float(a)) * s), 0.0f, 255.0f));
    };
    std::vector<MeshVertex> vertices;
    vertices.reserve(kept.size() * 2);
    for (float y : kept) {
        const float from_top = y - rect.top;
        const float from_bottom = rect.bottom - y;
        // Clamping to the centre, and the right edge to the left one, keeps the two sides from
        // crossing.
        const float left_x = std::min(rect.left + rounded_corner_inset(from_top, from_bottom, nw, sw), centre_x);
        const float right_x = std::max(rect.right - rounded_corner_inset(from_top, from_bottom, ne, se), left_x);
        const float t = std::clamp(from_top / std::max(h, 1.0f), 0.0f, 1.0f);
        // Smoothstep flattens the blend at both ends: t = 0.25 gives s = 0.156, so a channel going
        // from 100 to 200 is 116 there.
        const float s = t * t * (3.0f - 2.0f * t);
        const Color c{channel(top.r, bottom.r, s), channel(top.g, bottom.g, s), channel(top.b, bottom.b, s),
                      channel(top.a, bottom.a, s)};
        vertices.push_back({{left_x, y}, c});
        vertices.push_back({{right_x, y}, c});
    }
    std::vector<std::uint32_t> indices;
    indices.reserve((kept.size() - 1) * 6);
    for (std::uint32_t k = 0; k + 1 < kept.size(); ++k) {
        // Row k owns vertices 2k (left) and 2k + 1 (right), so two triangles fill the strip down
        // to row k + 1.
        indices.insert(indices.end(), {2 * k, 2 * k + 1, 2 * k + 3, 2 * k, 2 * k + 3, 2 * k + 2});
    }
    painter.mesh(vertices, indices);
}

}  // namespace kavri
