#pragma once
// Fractional frame positions as unsigned frame indices.

#include <cmath>
#include <cstdint>

namespace playback::detail {

// floor(position) saturated into 64 bits; negative values and NaN give 0.
inline std::uint64_t floor_frame(double position) noexcept {
    if (!(position >= 1.0)) return 0;
    constexpr double kLimit = 18446744073709551616.0;  // 2^64
    const double floored = std::floor(position);
    return floored >= kLimit ? UINT64_MAX : static_cast<std::uint64_t>(floored);
}

}  // namespace playback::detail
