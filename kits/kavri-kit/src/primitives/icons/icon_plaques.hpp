#pragma once
// The measures of the icon badge, shared by its painter and its tests.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace kavri::detail {

// 0.24 × side, clamped to 0..255, truncated, then held within 8..16 pixels.
inline std::uint8_t badge_corner_radius(float side) {
    const float r = std::isfinite(side) ? std::clamp(0.24f * side, 0.0f, 255.0f) : 0.0f;
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(r), 8, 16));
}

// The busy spinner's start angle in radians (0 points right): a quarter turn
// back from the phase's rotation, so phase 0 starts at the top.
inline float badge_spinner_start(float phase) {
    return phase * 2.0f * std::numbers::pi_v<float> - std::numbers::pi_v<float> / 2.0f;
}

inline constexpr float kBadgeSpinnerSweep = 1.7592919f;  // 0.56 π

}  // namespace kavri::detail
