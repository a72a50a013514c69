#pragma once
// The per-sample coefficient of a one-pole level follower (an attack, a
// release, a recovery) from its time constant, as the studio processors
// step it. [any-thread]

#include <cmath>

namespace fx {

// 1 - exp(-1000 / (ms x rate)), computed in doubles and stored as a float.
inline float ms_coefficient(double ms, double rate) noexcept {
    return static_cast<float>(1.0 - std::exp(-1000.0 / (ms * rate)));
}

}  // namespace fx
