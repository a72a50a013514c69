// SSE4.1 members: two pixels per step in 16-bit lanes. A last odd pixel goes
// through the scalar formulas.

#include <smmintrin.h>

#include "color/blend_levels.hpp"
#include "color/pixel_formulas.hpp"

namespace raster::detail {
namespace {

// dst x (255 - src alpha) / 255 rounded, per 16-bit lane; each pixel's four
// lanes take the alpha of their own source pixel. ((t + 128) x 257) >> 16 is
// mul_div255 for every pair of bytes.
__m128i scale_by_inverse_alpha(__m128i dst16, __m128i src16) {
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src16, 0xFF), 0xFF);
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(dst16, inverse), _mm_set1_epi16(128));
    return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}

// unit_to_byte of four lanes: max with 0 first (NaN gives 0), then the same
// multiply, add and clamp as the scalar formula.
__m128i unit_to_bytes(__m128 c) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 k255 = _mm_set1_ps(255.0f);
    const __m128 clamped = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), one);
    const __m128 p = _mm_add_ps(_mm_mul_ps(clamped, k255), _mm_set1_ps(0.5f));
    return _mm_cvttps_epi32(_mm_min_ps(p, k255));
}

}  // namespace

void blend_row_sse41(const std::uint32_t* source, std::uint32_t* destination, std::size_t count) noexcept {
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128i src8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + i));
        const __m128i dst8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(destination + i));
        const __m128i part = scale_by_inverse_alpha(_mm_cvtepu8_epi16(dst8), _mm_cvtepu8_epi16(src8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + i),
                         _mm_adds_epu8(_mm_packus_epi16(part, part), src8));
    }
    blend_row_one_by_one(source + i, destination + i, count - i);
}

void blend_gradient_span_sse41(std::uint32_t tint, ColorGradient& gradient, std::uint32_t* pixels,
                               std::size_t count) noexcept {
    const __m128 step = _mm_loadu_ps(gradient.step_per_column.data());
    const __m128i tint16 = _mm_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(tint)));
    __m128 running = _mm_loadu_ps(gradient.running_color.data());
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128 second = _mm_add_ps(running, step);
        const __m128i bytes = _mm_packs_epi32(unit_to_bytes(running), unit_to_bytes(second));
        const __m128i src16 =
            _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(bytes, tint16), _mm_set1_epi16(128)), _mm_set1_epi16(257));
        const __m128i dst8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + i));
        const __m128i part = scale_by_inverse_alpha(_mm_cvtepu8_epi16(dst8), src16);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels + i),
                         _mm_adds_epu8(_mm_packus_epi16(part, part), _mm_packus_epi16(src16, src16)));
        running = _mm_add_ps(second, step);
    }
    _mm_storeu_ps(gradient.running_color.data(), running);
    blend_gradient_one_by_one(tint, gradient, pixels + i, count - i);
}

}  // namespace raster::detail
