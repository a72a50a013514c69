#pragma once
// The renderer's per-channel arithmetic on 8-bit premultiplied pixels, fixed
// bit for bit so that every SIMD level and every path that writes pixels gives
// the same bytes. A pixel holds channel k in bits 8k..8k+7; channel 3 is alpha.
//
// Sections: byte formulas; source-over runs; gradient spans.

#include <cstdint>
#include <span>

#include "raster/color_gradient.hpp"
#include "raster/simd_level.hpp"

namespace raster {

// ---- byte formulas ---------------------------------------------------------

// [any-thread] a x b / 255, rounded to nearest with halves up.
[[nodiscard]] std::uint8_t mul_div255(std::uint8_t a, std::uint8_t b) noexcept;

// [any-thread] a channel of 0..1 to a byte: clamped, x 255, + 0.5, truncated;
// NaN gives 0.
[[nodiscard]] std::uint8_t unit_to_byte(float c) noexcept;

// [any-thread] premultiplied source-over: every channel, alpha included,
// becomes min(255, mul_div255(dst, 255 - src alpha) + src). Colours above
// their alpha are allowed and saturate.
[[nodiscard]] std::uint32_t blend_over(std::uint32_t dst, std::uint32_t src) noexcept;

// [any-thread] exchanges bytes 0 and 2 (R, G, B, A <-> B, G, R, A).
[[nodiscard]] std::uint32_t exchange_red_blue(std::uint32_t pixel) noexcept;

// ---- source-over runs -------------------------------------------------------

// [any-thread] blends `source` over `destination` pixel by pixel at `level`,
// which the processor must support (detect_simd_level()). Throws
// ContractViolation when the two runs differ in length.
void blend_row(SimdLevel level, std::span<const std::uint32_t> source, std::span<std::uint32_t> destination);

// ---- gradient spans ---------------------------------------------------------

// [any-thread] for each pixel of `pixels` in order: the running colour to
// bytes, each byte x the matching byte of `tint` / 255, that source blended
// over the pixel, then the running colour advanced by one column. Leaves the
// running colour one column past the run. `level` as for blend_row.
void blend_gradient_span(SimdLevel level, std::uint32_t tint, ColorGradient& gradient,
                         std::span<std::uint32_t> pixels) noexcept;

}  // namespace raster
