#pragma once
// Numbers of the rack's texts and indices: locale-independent fixed-point
// text and float-to-integer steps without undefined behaviour.

#include <fmt/format.h>

#include <cmath>
#include <concepts>
#include <limits>
#include <string>

namespace rack::detail {

// NaN gives 0; values beyond T's range give its nearest bound.
template <std::integral T>
T saturating_cast(double value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    // 2^digits is exact as a double; anything at or above it saturates.
    if (value >= std::ldexp(1.0, std::numeric_limits<T>::digits)) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// `value` with 0, 1 or 2 decimals, the last digit rounded to nearest with
// halves away from zero ("20.5" with no decimals is "21"). A 32-bit float
// times 100 is exact in double precision, so a half is a true half.
inline std::string fixed_text(float value, int decimals, bool explicit_sign = false) {
    const double scale = decimals <= 0 ? 1.0 : decimals == 1 ? 10.0 : 100.0;
    const double rounded = std::round(static_cast<double>(value) * scale) / scale;
    return explicit_sign ? fmt::format("{:+.{}f}", rounded, decimals) : fmt::format("{:.{}f}", rounded, decimals);
}

}  // namespace rack::detail
