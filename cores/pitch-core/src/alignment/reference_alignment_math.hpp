#pragma once
// Rounding helpers shared by the alignment sources.

#include <cmath>
#include <concepts>
#include <limits>

namespace pitch::detail {

// Rounds half away from zero and saturates into T; NaN gives 0.
template <std::integral T>
T round_saturating(double value) {
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);
    if (rounded <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    // 2^bits of T's maximum + 1 is exact as a double; anything at or above it saturates.
    const double limit = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    if (rounded >= limit) return std::numeric_limits<T>::max();
    return static_cast<T>(rounded);
}

}  // namespace pitch::detail
