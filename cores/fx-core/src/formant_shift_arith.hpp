#pragma once
// Saturating integer helpers of the formant code.

#include <cmath>
#include <cstdint>
#include <limits>

namespace fx::detail {

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

// NaN and negative values give 0, values beyond the range its maximum.
inline std::uint64_t saturating_u64(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 18446744073709551616.0f) return kMaxU64;
    return static_cast<std::uint64_t>(value);
}

inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kMaxU64 - b ? kMaxU64 : a + b; }

inline std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

inline std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? kMaxU64 : product;
}

inline std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

}  // namespace fx::detail
