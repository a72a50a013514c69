#pragma once
// Plain geometry the painter and the helpers share: rectangles, four corner
// radii, strokes and shadows. Lengths in points.

#include <cstdint>

#include "kavri/color.hpp"

namespace kavri {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
    friend constexpr bool operator==(Point, Point) = default;
};

struct Rect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    constexpr float width() const { return right - left; }
    constexpr float height() const { return bottom - top; }
    // Grown by `d` on every side (shrunk when negative).
    constexpr Rect expanded(float d) const { return {left - d, top - d, right + d, bottom + d}; }
    constexpr Rect translated(float dx, float dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    constexpr bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// Corner radii in points, in the order north-west, north-east, south-west, south-east.
struct CornerRadius {
    std::uint8_t nw = 0;
    std::uint8_t ne = 0;
    std::uint8_t sw = 0;
    std::uint8_t se = 0;

    static constexpr CornerRadius same(std::uint8_t r) { return {r, r, r, r}; }
    friend constexpr bool operator==(CornerRadius, CornerRadius) = default;
};

// Which side of a rectangle's edge a stroke lies on.
enum class StrokeSide : std::uint8_t { Inside, Middle, Outside };

struct Stroke {
    float width = 0.0f;
    Color color;
    friend constexpr bool operator==(const Stroke&, const Stroke&) = default;
};

// A drop shadow: the shape moved by the offset, grown by the spread and
// blurred over the blur width.
struct Shadow {
    std::int8_t offset_x = 0;
    std::int8_t offset_y = 0;
    std::uint8_t blur = 0;
    std::uint8_t spread = 0;
    Color color;
    friend constexpr bool operator==(const Shadow&, const Shadow&) = default;
};

}  // namespace kavri
