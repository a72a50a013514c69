#pragma once
// The note divisions that tie a time to the tempo: index 0 is free time, the
// others a length in beats (quarter notes).

#include <array>
#include <string_view>

namespace fx {

struct TimingDivision {
    std::string_view label;
    double beats = 0.0;  // 0 for "Free time"
};

inline constexpr std::array<TimingDivision, 8> kTimingDivisions{{
    {"Free time", 0.0},
    {"1/4", 1.0},
    {"1/8D", 0.75},
    {"1/4T", 2.0 / 3.0},
    {"1/8", 0.5},
    {"1/16D", 0.375},
    {"1/8T", 1.0 / 3.0},
    {"1/16", 0.25},
}};

}  // namespace fx
