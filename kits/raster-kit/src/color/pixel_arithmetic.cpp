/*
 * Blends rows and gradient spans of packed 32-bit pixels by premultiplied source-over, and exposes
 * the single-pixel formulas behind it. The span functions switch on the SIMD level and pass raw
 * pointers with one count to that level's kernel; the scalar loop follows the switch. The only
 * state carried from call to call is the gradient's running colour, which the kernels move on.
 */
#include "raster/pixel_arithmetic.hpp"

#include "color/blend_levels.hpp"
#include "color/pixel_formulas.hpp"
#include "raster/contract.hpp"

namespace raster {

namespace detail {
namespace {

// Source-over with the two shortcuts that give the same bytes: an opaque
// source is stored, a transparent one only adds with saturation.
std::uint32_t blend_over_shortcut(std::uint32_t dst, std::uint32_t src) {
    const std::uint32_t alpha = src >> 24;
    if (alpha == 255) return src;
    if (alpha != 0) return blend_over_of(dst, src);
    // With alpha 0 the inverse is 255 and mul_div255 returns dst unchanged, so adding is enough:
    // 200 + 100 gives 300 and is stored as 255.
    std::uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t v = channel(dst, k) + channel(src, k);
        out |= (v < 255 ? v : 255) << (8 * k);
    }
    return out;
}

}  // namespace

void blend_row_scalar(const std::uint32_t* source, std::uint32_t* destination, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) destination[i] = blend_over_shortcut(destination[i], source[i]);
}

void blend_gradient_span_scalar(std::uint32_t tint, ColorGradient& gradient, std::uint32_t* pixels,
                                std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        pixels[i] = blend_over_shortcut(pixels[i], gradient_source(gradient.running_color, tint));
        // One addition per pixel, not step times i: the rounding would differ and break the
        // equality with the vector members, which chain the same additions.
        advance(gradient.running_color, gradient.step_per_column);
    }
}

}  // namespace detail

std::uint8_t mul_div255(std::uint8_t a, std::uint8_t b) noexcept {
    // For 10 x 13, t = 130 + 128 = 258 and (258 + 1) >> 8 = 1, which is 0.51 rounded.
    return static_cast<std::uint8_t>(detail::mul_div255_of(a, b));
}

std::uint8_t unit_to_byte(float c) noexcept { return static_cast<std::uint8_t>(detail::unit_to_byte_of(c)); }

std::uint32_t blend_over(std::uint32_t dst, std::uint32_t src) noexcept { return detail::blend_over_of(dst, src); }

std::uint32_t exchange_red_blue(std::uint32_t pixel) noexcept {
    return (pixel & 0xFF00FF00u) | ((pixel & 0xFFu) << 16) | ((pixel >> 16) & 0xFFu);
}

void blend_row(SimdLevel level, std::span<const std::uint32_t> source, std::span<std::uint32_t> destination) {
    // The kernels take one count for both pointers, so the sizes must agree before the switch.
    raster_check(source.size() == destination.size(), "assertion failed: source.len() == destination.len()");
    switch (level) {
    case SimdLevel::avx2: return detail::blend_row_avx2(source.data(), destination.data(), source.size());
    case SimdLevel::sse41: return detail::blend_row_sse41(source.data(), destination.data(), source.size());
    case SimdLevel::scalar: break;
    }
    detail::blend_row_scalar(source.data(), destination.data(), source.size());
}

void blend_gradient_span(SimdLevel level, std::uint32_t tint, ColorGradient& gradient,
                         std::span<std::uint32_t> pixels) noexcept {
    switch (level) {
    case SimdLevel::avx2: return detail::blend_gradient_span_avx2(tint, gradient, pixels.data(), pixels.size());
    case SimdLevel::sse41: return detail::blend_gradient_span_sse41(tint, gradient, pixels.data(), pixels.size());
    case SimdLevel::scalar: break;
    }
    detail::blend_gradient_span_scalar(tint, gradient, pixels.data(), pixels.size());
}

}  // namespace raster
