#pragma once
// Float positions to unsigned source frames: rounded as named, saturating at
// the largest u64; negative values and NaN give 0.

#include <cmath>
#include <cstdint>
#include <limits>

namespace pitch::detail {

inline std::uint64_t saturating_frame(double rounded) {
    if (!(rounded > 0.0)) return 0;
    if (rounded >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rounded);
}

inline std::uint64_t ceil_frame(double value) { return saturating_frame(std::ceil(value)); }
inline std::uint64_t floor_frame(double value) { return saturating_frame(std::floor(value)); }
// Halves away from zero.
inline std::uint64_t round_frame(double value) { return saturating_frame(std::round(value)); }

// A smoothstep weight over q in [0, 1].
inline double smoothstep(double q) { return (3.0 - 2.0 * q) * q * q; }

}  // namespace pitch::detail
