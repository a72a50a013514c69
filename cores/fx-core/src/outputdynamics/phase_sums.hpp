#pragma once
// The phase sums of the true-peak limiter's reconstruction bound over its
// 129-frame window, on the plain path and on the AVX2 path. Both add each
// phase's products one by one from the oldest frame, so they give the same
// bits; the limiter takes AVX2 where the processor has it.

#include <array>
#include <cstddef>

#include "fx/outputdynamics/true_peak_limiter.hpp"

namespace fx {

// Per phase, for one channel: the previous block's frames times their own
// block's gain share (p) and the current block's share (q); the current
// block's frames likewise (r, s).
struct PhaseSums {
    std::array<float, kPolyphasePhases> p{}, q{}, r{}, s{};
};

// `oldest` points at 129 entries in time order, `h` at the interpolation
// table, and the first `k` entries belong to the previous block.
void phase_sums_scalar(const LimiterEntry* oldest, const float* h, std::size_t k, PhaseSums& left,
                       PhaseSums& right) noexcept;
void phase_sums_avx2(const LimiterEntry* oldest, const float* h, std::size_t k, PhaseSums& left,
                     PhaseSums& right) noexcept;

}  // namespace fx
