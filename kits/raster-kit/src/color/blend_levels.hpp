#pragma once
// The members of the blending kernels at each SIMD level. The vector members
// are defined in units compiled for their level; call one only on a processor
// that has it. All members give identical bytes.

#include <cstddef>
#include <cstdint>

#include "raster/color_gradient.hpp"

namespace raster::detail {

void blend_row_scalar(const std::uint32_t* source, std::uint32_t* destination, std::size_t count) noexcept;
void blend_row_sse41(const std::uint32_t* source, std::uint32_t* destination, std::size_t count) noexcept;
void blend_row_avx2(const std::uint32_t* source, std::uint32_t* destination, std::size_t count) noexcept;

void blend_gradient_span_scalar(std::uint32_t tint, ColorGradient& gradient, std::uint32_t* pixels,
                                std::size_t count) noexcept;
void blend_gradient_span_sse41(std::uint32_t tint, ColorGradient& gradient, std::uint32_t* pixels,
                               std::size_t count) noexcept;
void blend_gradient_span_avx2(std::uint32_t tint, ColorGradient& gradient, std::uint32_t* pixels,
                              std::size_t count) noexcept;

}  // namespace raster::detail
