#pragma once
// The six triangle fillers. Each sets the triangle up at `precision`, walks
// the exact span of covered pixel centres of every row and writes only pixels
// inside both the triangle and its clip box; a triangle the set-up rejects
// (counter-clockwise, degenerate, non-finite, too large) draws nothing.
// `level` must be one the processor supports; every level gives the same
// bytes. Each throws ContractViolation instead of writing a row slice outside
// the target's pixels.

#include "raster/pixel_surface.hpp"
#include "raster/raster_texture.hpp"
#include "raster/raster_triangle.hpp"
#include "raster/simd_level.hpp"
#include "raster/triangle_setup.hpp"

namespace raster {

// [any-thread] texel at the interpolated (u, v) x the interpolated colour, blended.
void blend_triangle_textured_gradient(SimdLevel level, Precision precision, const PixelSurface& target,
                                      const RasterTriangle& triangle, const RasterTexture& texture);

// [any-thread] texel at the interpolated (u, v) x the uniform colour, blended.
void blend_triangle_textured(SimdLevel level, Precision precision, const PixelSurface& target,
                             const RasterTriangle& triangle, const RasterTexture& texture);

// [any-thread] the interpolated colour x the texel, written (alpha included).
void fill_triangle_gradient(SimdLevel level, Precision precision, const PixelSurface& target,
                            const RasterTriangle& triangle);

// [any-thread] the interpolated colour x the texel, blended.
void blend_triangle_gradient(SimdLevel level, Precision precision, const PixelSurface& target,
                             const RasterTriangle& triangle);

// [any-thread] the combined colour, written.
void fill_triangle_solid(SimdLevel level, Precision precision, const PixelSurface& target,
                         const RasterTriangle& triangle);

// [any-thread] the combined colour, blended (alpha 0 adds with saturation).
void blend_triangle_solid(SimdLevel level, Precision precision, const PixelSurface& target,
                          const RasterTriangle& triangle);

}  // namespace raster
