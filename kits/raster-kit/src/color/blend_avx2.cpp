// AVX2 members: four pixels per step in 16-bit lanes. Up to three remaining
// pixels go through the scalar formulas.

#include <immintrin.h>

#include "color/blend_levels.hpp"
#include "color/pixel_formulas.hpp"

namespace raster::detail {
namespace {

// As the SSE4.1 member, over four pixels: each 128-bit lane holds two pixels,
// so the in-lane shuffles broadcast every pixel's own alpha.
__m256i scale_by_inverse_alpha(__m256i dst16, __m256i src16) {
    const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(src16, 0xFF), 0xFF);
    const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), alpha);
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(dst16, inverse), _mm256_set1_epi16(128));
    return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

// Sixteen 16-bit lanes of byte values back to sixteen bytes in order.
__m128i narrow(__m256i v16) { return _mm_packus_epi16(_mm256_castsi256_si128(v16), _mm256_extracti128_si256(v16, 1)); }

__m256i unit_to_bytes(__m256 c) {
    const __m256 k255 = _mm256_set1_ps(255.0f);
    const __m256 clamped = _mm256_min_ps(_mm256_max_ps(c, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    const __m256 p = _mm256_add_ps(_mm256_mul_ps(clamped, k255), _mm256_set1_ps(0.5f));
    return _mm256_cvttps_epi32(_mm256_min_ps(p, k255));
}

}  // namespace

void blend_row_avx2(const std::uint32_t* source, std::uint32_t* destination, std::size_t count) noexcept {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i src8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i dst8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(destination + i));
        const __m256i part = scale_by_inverse_alpha(_mm256_cvtepu8_epi16(dst8), _mm256_cvtepu8_epi16(src8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), _mm_adds_epu8(narrow(part), src8));
    }
    blend_row_one_by_one(source + i, destination + i, count - i);
}

void blend_gradient_span_avx2(std::uint32_t tint, ColorGradient& gradient, std::uint32_t* pixels,
                              std::size_t count) noexcept {
    const __m128 step = _mm_loadu_ps(gradient.step_per_column.data());
    const __m256i tint16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(tint)));
    __m128 running = _mm_loadu_ps(gradient.running_color.data());
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        // The same chain of single additions as the scalar member.
        const __m128 c1 = _mm_add_ps(running, step);
        const __m128 c2 = _mm_add_ps(c1, step);
        const __m128 c3 = _mm_add_ps(c2, step);
        const __m256i first_two = unit_to_bytes(_mm256_set_m128(c1, running));
        const __m256i last_two = unit_to_bytes(_mm256_set_m128(c3, c2));
        // packs works per 128-bit lane (pixels 0, 2 | 1, 3): put them in order.
        const __m256i bytes =
            _mm256_permute4x64_epi64(_mm256_packs_epi32(first_two, last_two), _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i src16 = _mm256_mulhi_epu16(
            _mm256_add_epi16(_mm256_mullo_epi16(bytes, tint16), _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
        const __m128i dst8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        const __m256i part = scale_by_inverse_alpha(_mm256_cvtepu8_epi16(dst8), src16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), _mm_adds_epu8(narrow(part), narrow(src16)));
        running = _mm_add_ps(c3, step);
    }
    _mm_storeu_ps(gradient.running_color.data(), running);
    blend_gradient_one_by_one(tint, gradient, pixels + i, count - i);
}

}  // namespace raster::detail
