#pragma once
// The record that describes one triangle (or the first of a rectangle pair)
// to every filler. Built on the stack by the mesh rasteriser.

#include <array>
#include <cstdint>
#include <span>

#include "raster/color_gradient.hpp"
#include "raster/triangle_setup.hpp"

namespace raster {

// A rectangle in target pixels, 32-bit floats.
struct RectF {
    float min_x = 0.0f;
    float min_y = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;
};

inline constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// The target rows a filler writes, first to end - 1. The set-up and every
// interpolated value stay those of the whole clip, so a mesh drawn window by
// window gives the bytes of one drawing.
struct RowWindow {
    std::uint32_t first = 0;
    std::uint32_t end = 0xFFFFFFFFu;
    // A mesh walk visits only the triangles at these index positions
    // (ascending), when `listed`: at least every one that may touch the rows.
    bool listed = false;
    std::span<const std::uint32_t> triangles;
};

// Whether a triangle (or rectangle) with rows top to bottom may write a row
// of the window. Its box (a rectangle's rows too) meets the window only when
// bottom reaches half a row into the first row and top lies above the middle
// of the row past the last, both in fixed point, within a quarter row of the
// floats at the coarse scale; another quarter row covers every rounding.
inline bool may_touch_rows(float top, float bottom, RowWindow rows) {
    return bottom >= static_cast<float>(rows.first) && top < static_cast<float>(rows.end) + 1.0f;
}

struct RasterTriangle {
    ClipBox clip;                          // whole pixels the fillers may write
    std::array<ColorF, 3> vertex_colors{};  // channel / 255
    ColorF texel_color{1.0f, 1.0f, 1.0f, 1.0f};    // the sampled texel of a uniform-coordinate triangle
    ColorF uniform_color{1.0f, 1.0f, 1.0f, 1.0f};  // the common vertex colour
    std::array<Vec2, 3> positions{};        // offset applied
    std::array<Vec2, 3> uvs{};
    RectF bounds;  // of the three positions
    std::uint32_t texel = kOpaqueWhite;
    std::uint32_t uniform = kOpaqueWhite;
    std::uint32_t combined = kOpaqueWhite;  // texel x uniform, per channel
    RowWindow rows;                         // the rows written, within the clip
};

}  // namespace raster
