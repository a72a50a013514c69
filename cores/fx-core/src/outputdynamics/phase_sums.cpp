/*
 * Adds up a window of weighted samples, phase by phase, in two versions with the same result. The
 * first k frames fill p and q, the rest fill r and s, so that the caller can later give each part
 * its own block gain. The scalar version adds to what the sums already hold while the AVX2 version
 * overwrites them, so both need PhaseSums that start at zero to agree.
 */
#include "outputdynamics/phase_sums.hpp"

#include <immintrin.h>

namespace fx {

namespace {

void accumulate(std::array<float, kPolyphasePhases>& own, std::array<float, kPolyphasePhases>& next, const float* taps,
                float x, float x_w) {
    // Splits the sample between its own block's gain and the next block's: x = 0.8 with x_w = 0.2
    // adds 0.6 parts to one sum and 0.2 to the other.
    const float rest = x - x_w;
    for (int i = 0; i < kPolyphasePhases; ++i) {
        own[i] += taps[i] * rest;
        next[i] += taps[i] * x_w;
    }
}

}  // namespace

void phase_sums_scalar(const LimiterEntry* oldest, const float* h, std::size_t k, PhaseSums& left,
                       PhaseSums& right) noexcept {
    for (std::size_t j = 0; j < k; ++j) {
        const LimiterEntry& e = oldest[j];
        accumulate(left.p, left.q, h + 8 * j, e.left, e.left_w);
        accumulate(right.p, right.q, h + 8 * j, e.right, e.right_w);
    }
    for (std::size_t j = k; j < kTruePeakWindow; ++j) {
        const LimiterEntry& e = oldest[j];
        accumulate(left.r, left.s, h + 8 * j, e.left, e.left_w);
        accumulate(right.r, right.s, h + 8 * j, e.right, e.right_w);
    }
}

// The same sums, eight phases to a register: each phase still adds its
// products one by one from the oldest frame, so the bits are the scalar ones.
namespace {

[[gnu::target("avx2")]] void sum_range_avx2(const LimiterEntry* oldest, const float* h, std::size_t from,
                                            std::size_t to, float* own_left, float* next_left, float* own_right,
                                            float* next_right) {
    __m256 own_l = _mm256_setzero_ps(), next_l = _mm256_setzero_ps();
    __m256 own_r = _mm256_setzero_ps(), next_r = _mm256_setzero_ps();
    for (std::size_t j = from; j < to; ++j) {
        const LimiterEntry& e = oldest[j];
        const __m256 taps = _mm256_loadu_ps(h + 8 * j);
        // Multiply and add stay two roundings, as in the scalar loop; a fused multiply-add would
        // round once and change the last bits.
        own_l = _mm256_add_ps(own_l, _mm256_mul_ps(taps, _mm256_set1_ps(e.left - e.left_w)));
        next_l = _mm256_add_ps(next_l, _mm256_mul_ps(taps, _mm256_set1_ps(e.left_w)));
        own_r = _mm256_add_ps(own_r, _mm256_mul_ps(taps, _mm256_set1_ps(e.right - e.right_w)));
        next_r = _mm256_add_ps(next_r, _mm256_mul_ps(taps, _mm256_set1_ps(e.right_w)));
    }
    _mm256_storeu_ps(own_left, own_l);
    _mm256_storeu_ps(next_left, next_l);
    _mm256_storeu_ps(own_right, own_r);
    _mm256_storeu_ps(next_right, next_r);
}

}  // namespace

void phase_sums_avx2(const LimiterEntry* oldest, const float* h, std::size_t k, PhaseSums& left,
                     PhaseSums& right) noexcept {
    // Runs AVX2 instructions, so the caller must have checked the processor first. With k = 0 the
    // first range is empty and stores zeros.
    sum_range_avx2(oldest, h, 0, k, left.p.data(), left.q.data(), right.p.data(), right.q.data());
    sum_range_avx2(oldest, h, k, kTruePeakWindow, left.r.data(), left.s.data(), right.r.data(), right.s.data());
}

}  // namespace fx
