#pragma once
// The scalar pixel formulas, included by the unit of every SIMD level for its
// remainders. Internal linkage on purpose: a copy compiled with -mavx2 must
// never be the one the linker keeps for the scalar path.

#include <cstddef>
#include <cstdint>

#include "raster/color_gradient.hpp"

namespace raster::detail {
namespace {

inline std::uint32_t channel(std::uint32_t pixel, int k) { return (pixel >> (8 * k)) & 0xFFu; }

inline std::uint32_t mul_div255_of(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

inline std::uint32_t unit_to_byte_of(float c) {
    const float clamped = c > 0.0f ? c : 0.0f;  // NaN fails the test and gives 0
    if (clamped > 1.0f) return 255;
    float p = clamped * 255.0f;
    p = p + 0.5f;
    if (p > 255.0f) p = 255.0f;
    return static_cast<std::uint32_t>(p);  // p is within 0.5..255 here
}

inline std::uint32_t blend_over_of(std::uint32_t dst, std::uint32_t src) {
    const std::uint32_t inverse = 255 - (src >> 24);
    std::uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t v = mul_div255_of(channel(dst, k), inverse) + channel(src, k);
        out |= (v < 255 ? v : 255) << (8 * k);
    }
    return out;
}

// The source pixel of one gradient column: the colour's bytes times the tint.
inline std::uint32_t gradient_source(const ColorF& color, std::uint32_t tint) {
    std::uint32_t out = 0;
    for (int k = 0; k < 4; ++k) out |= mul_div255_of(unit_to_byte_of(color[k]), channel(tint, k)) << (8 * k);
    return out;
}

inline void advance(ColorF& color, const ColorF& step) {
    for (int k = 0; k < 4; ++k) color[k] = color[k] + step[k];
}

inline void blend_row_one_by_one(const std::uint32_t* source, std::uint32_t* destination, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) destination[i] = blend_over_of(destination[i], source[i]);
}

inline void blend_gradient_one_by_one(std::uint32_t tint, ColorGradient& gradient, std::uint32_t* pixels,
                                      std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        pixels[i] = blend_over_of(pixels[i], gradient_source(gradient.running_color, tint));
        advance(gradient.running_color, gradient.step_per_column);
    }
}

}  // namespace
}  // namespace raster::detail
