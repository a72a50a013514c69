#pragma once
// Subnormal values as 0: the effect library stores no subnormal state and
// outputs no subnormal f32 sample, so that neither it nor whatever runs after
// it falls into slow arithmetic, whatever the processor's flush-to-zero and
// denormals-are-zero modes. NaN and infinities pass unchanged. [any-thread]

#include <cmath>
#include <limits>

namespace fx {

inline float flush_subnormal(float x) noexcept { return std::fabs(x) < std::numeric_limits<float>::min() ? 0.0f : x; }

inline double flush_subnormal(double x) noexcept {
    return std::fabs(x) < std::numeric_limits<double>::min() ? 0.0 : x;
}

}  // namespace fx
