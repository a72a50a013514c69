#pragma once
// The one-pole smoother of every processor of the effect library: a current
// value that steps towards its target once per sample. [audio-thread]

#include <bit>
#include <cmath>
#include <cstdint>

#include "fx/subnormal.hpp"

namespace fx {

// c = 1 - exp(-1 / (seconds x rate)); 1 (no smoothing) when seconds x rate
// is not above 2.220446049250313e-16, is NaN or is infinite. [any-thread]
inline double smoothing_coefficient(double seconds, double rate) noexcept {
    const double samples = seconds * rate;
    if (!(samples > 2.220446049250313e-16) || std::isinf(samples)) return 1.0;
    return 1.0 - std::exp(-1.0 / samples);
}

struct OnePoleSmoother {
    double current = 0.0;
    double target = 0.0;
    double coefficient = 1.0;  // per sample, from smoothing_coefficient

    // current += c x (target - current); c x target + (1 - c) x current when
    // that difference is not finite; the target itself when c is 1. A
    // subnormal result is stored as 0.
    double step() noexcept {
        if (coefficient == 1.0) {
            current = target;
        } else if (const double difference = target - current; std::isfinite(difference)) {
            current += coefficient * difference;
        } else {
            current = coefficient * target + (1.0 - coefficient) * current;
        }
        current = flush_subnormal(current);
        return current;
    }

    // True when step() would leave every bit of current as it is: the glide
    // has come to rest (at the target, or stuck a few ulps from it), and a
    // block may skip its steps.
    bool settled() const noexcept {
        OnePoleSmoother next = *this;
        next.step();
        return std::bit_cast<std::uint64_t>(next.current) == std::bit_cast<std::uint64_t>(current);
    }
};

}  // namespace fx
