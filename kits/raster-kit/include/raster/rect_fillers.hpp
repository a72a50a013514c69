#pragma once
// Two triangles that make an axis-aligned rectangle of one colour, drawn as
// one rectangle. A rectangle owns the pixels whose centres c satisfy
// min < c <= max on both axes, inside the triangle's clip box: the same
// pixels its two triangles would own.

#include <array>
#include <cstdint>
#include <span>

#include "raster/pixel_surface.hpp"
#include "raster/prepared_mesh.hpp"
#include "raster/raster_texture.hpp"
#include "raster/raster_triangle.hpp"
#include "raster/simd_level.hpp"

namespace raster {

// [any-thread] whether the two triangles (positions offset) cover `box`, the
// first one's bounds, exactly, split along a diagonal, with one colour and
// texture coordinates growing unrotated and unmirrored with x and y.
[[nodiscard]] bool is_axis_aligned_quad(const RectF& box, const std::array<RasterVertex, 3>& first,
                                        const std::array<RasterVertex, 3>& second) noexcept;

// [any-thread] writes the triangle's combined colour over the rectangle of its bounds.
void fill_rect_solid(SimdLevel level, const PixelSurface& target, const RasterTriangle& triangle);

// [any-thread] blends the combined colour over the rectangle.
void blend_rect_solid(SimdLevel level, const PixelSurface& target, const RasterTriangle& triangle);

// [any-thread] draws `texture` over the rectangle, tinted by the uniform
// colour; texels are copied one to one when every pixel centre stays within
// 0.01 texel of a texel centre, otherwise sampled per pixel.
void blend_rect_textured(SimdLevel level, const PixelSurface& target, const RasterTexture& texture,
                         const RasterTriangle& triangle);

// [any-thread] each texel x `color` per channel, blended over the pixel
// below it. Throws ContractViolation when the rows differ in length.
void blend_tinted_row(SimdLevel level, std::span<const std::uint32_t> texels, std::uint32_t color,
                      std::span<std::uint32_t> pixels);

}  // namespace raster
