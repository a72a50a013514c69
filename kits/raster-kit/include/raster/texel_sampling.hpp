#pragma once
// The one way the renderer reads a texture by coordinate, shared by every
// SIMD level so that all of them get the same texel for the same coordinate.

#include <cstdint>

#include "raster/raster_texture.hpp"

namespace raster {

// [any-thread] the texel of `texture` at (u, v), where 0..1 spans the texture
// (u across columns, v down rows), after the texture's wrap mode and filter.
// The result's bytes are in the texture's channel order. A NaN coordinate
// selects column or row 0 with the nearest filter and gives four zero bytes
// with the linear filter. Throws ContractViolation instead of reading outside
// the texels of a texture that breaks the store's invariants.
[[nodiscard]] std::uint32_t sample_texel(const RasterTexture& texture, float u, float v);

}  // namespace raster
