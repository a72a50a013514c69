#pragma once
// Shapes several icons of one family share, and small helpers for writing
// icons: round lines of the canvas stroke and point lists built from circles.

#include <numbers>
#include <vector>

#include "kavri/icons.hpp"

namespace kavri::detail {

inline constexpr float kIconPi = std::numbers::pi_v<float>;
inline constexpr float kIconStroke = 1.42f;
inline constexpr float kIconCorner = 0.38f;  // arrowheads, chevrons and most outlines
inline constexpr float kIconPolygonCorner = 0.45f;  // closed polygons unless an icon says otherwise

// `count` + 1 points on the circle (cx, cy, r) from `start` to `end`, appended to `points`.
void append_arc_points(std::vector<Point>& points, float cx, float cy, float r, float start, float end, int count);

// The cloud outline: closed (207, base 12) or open with a gap in its bottom edge (208, 209, base 11).
void icon_cloud_path(const IconCanvas& canvas, float base_y, bool open);

}  // namespace kavri::detail
