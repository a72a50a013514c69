/*
 * Computes one-pole glide coefficients and keeps parameter targets finite and within their
 * descriptor's range.
 */
#include "fx/graph/smoothed_parameter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fx {

// Returns the share of the remaining distance covered per step. 10 ms at 48000 Hz is 480 steps,
// giving about 0.00208; a zero time gives 1, an immediate jump.
double smoothing_coefficient(double smoothing_ms, double rate_hz) noexcept {
    if (!std::isfinite(rate_hz) || !std::isfinite(smoothing_ms)) return 1.0;
    const double t = std::max(smoothing_ms, 0.0) * 0.001 * std::max(rate_hz, 1.0);
    if (!std::isfinite(t) || !(t > std::numeric_limits<double>::epsilon())) return 1.0;
    return 1.0 - std::exp(-1.0 / t);
}

SmoothedParameter new_smoothed_parameter(double value, const ParameterDescriptor& descriptor, double rate_hz) noexcept {
    const double start = std::isfinite(value) ? value : 0.0;
    return {start, start, smoothing_coefficient(descriptor.smoothing_ms, rate_hz), value, descriptor};
}

// NaN leaves the target unchanged, while infinity is clamped to a bound.
void set_parameter_target(SmoothedParameter& parameter, double value) noexcept {
    if (std::isnan(value)) return;
    const ParameterDescriptor& d = parameter.descriptor;
    double v = std::min(d.max, std::max(d.min, value));
    if (d.stepped) v = std::round(v);
    if (std::isfinite(v)) parameter.target = v;
}

}  // namespace fx
