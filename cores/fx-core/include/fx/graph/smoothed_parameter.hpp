#pragma once
// One running node parameter: a value that glides towards its target with a
// one-pole step. Targets change between frames, current values during one.
// [audio-thread] once built.

#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace fx {

// A parameter as prepared for one sample rate: its table entry with the
// domain adjusted to the rate, and the node it belongs to.
struct ParameterDescriptor {
    std::string_view name;
    std::string_view unit;
    double min = 0.0;
    double max = 0.0;
    double default_value = 0.0;
    double smoothing_ms = 0.0;
    std::uint8_t id = 0;
    bool stepped = false;
    std::uint32_t node_identity = 0;
};

struct SmoothedParameter {
    double current = 0.0;
    double target = 0.0;       // finite, within the descriptor's domain
    double coefficient = 1.0;  // (0, 1]; 1 jumps
    double initial = 0.0;      // the value the node was built with
    ParameterDescriptor descriptor;
};

// 1 - exp(-1/t) with t the smoothing time in frames at `rate_hz`; 1 (no
// glide) when the time or rate is not finite or t is not above one ulp.
double smoothing_coefficient(double smoothing_ms, double rate_hz) noexcept;

// Current and target `value` (0 when not finite), initial `value`.
SmoothedParameter new_smoothed_parameter(double value, const ParameterDescriptor& descriptor, double rate_hz) noexcept;

// Clamped to the domain and, when stepped, rounded half away from zero; a
// value that is not finite leaves the target unchanged. The glide starts at
// the next frame.
void set_parameter_target(SmoothedParameter& parameter, double value) noexcept;

// One frame of glide.
inline void glide_parameter(SmoothedParameter& p) noexcept {
    if (p.coefficient == 1.0) {
        p.current = p.target;
    } else if (const double step = p.target - p.current; std::isfinite(step)) {
        p.current += p.coefficient * step;
    } else {
        p.current = p.coefficient * p.target + (1.0 - p.coefficient) * p.current;
    }
}

// True when a frame of glide would leave every bit of the current value as
// it is (at the target, or stuck a few ulps beside it).
inline bool parameter_at_rest(const SmoothedParameter& parameter) noexcept {
    SmoothedParameter next = parameter;
    glide_parameter(next);
    return std::bit_cast<std::uint64_t>(next.current) == std::bit_cast<std::uint64_t>(parameter.current);
}

}  // namespace fx
