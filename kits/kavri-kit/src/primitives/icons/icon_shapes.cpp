/*
 * Builds icon outlines by sampling circle arcs into one point list. The cloud chains a left, a
 * middle and a right arc over a flat base at base_y + 3.2 and passes them to the polyline
 * functions.
 */
#include "icon_shapes.hpp"

#include <cmath>

namespace kavri::detail {

void append_arc_points(std::vector<Point>& points, float cx, float cy, float r, float start, float end, int count) {
    for (int i = 0; i <= count; ++i) {
        const float a = start + (end - start) * static_cast<float>(i) / static_cast<float>(count);
        points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
}

void icon_cloud_path(const IconCanvas& canvas, float base_y, bool open) {
    std::vector<Point> points;
    if (open) {
        points.push_back({6.6f, base_y + 3.2f});
    }
    for (int i = 0; i <= 11; ++i) {
        const float a = kIconPi / 2.0f + 3.2170033f * static_cast<float>(i) / 11.0f;
        points.push_back({5.8f + 3.2f * std::cos(a), base_y + 3.2f * std::sin(a)});
    }
    // Starts at 1 because the left arc already ended at this arc's start, near (6.04, base_y -
    // 3.19). The right arc skips its first point for the same reason.
    for (int k = 1; k <= 14; ++k) {
        const float a = 3.2795f + 3.0036855f * static_cast<float>(k) / 14.0f;
        points.push_back({10.3f + 4.3f * std::cos(a), base_y - 2.6f + 4.3f * std::sin(a)});
    }
    for (int l = 1; l <= 11; ++l) {
        const float a = -1.5363f + 3.1070962f * static_cast<float>(l) / 11.0f;
        points.push_back({14.5f + 2.9f * std::cos(a), base_y + 0.3f + 2.9f * std::sin(a)});
    }
    if (open) {
        points.push_back({13.4f, base_y + 3.2f});
        icon_open_polyline(canvas, points, 0.35f);
    } else {
        icon_closed_polyline(canvas, points, 0.35f);
    }
}

}  // namespace kavri::detail
