#pragma once
// Test sines that fade in and out with a half cosine, so that no abrupt start
// adds inter-sample overshoot of its own.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace fx::test {

inline std::vector<float> faded_sine(double rate, double frequency, double phase_degrees, double amplitude,
                                     double seconds, double fade_seconds = 0.05) {
    const auto frames = static_cast<std::size_t>(rate * seconds);
    const auto fade = static_cast<std::size_t>(rate * fade_seconds);
    std::vector<float> x(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const double edge = static_cast<double>(std::min(n, frames - 1 - n));
        const double envelope = edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * edge / fade);
        const double phase = 2.0 * std::numbers::pi * frequency * n / rate + phase_degrees * std::numbers::pi / 180.0;
        x[n] = static_cast<float>(amplitude * envelope * std::sin(phase));
    }
    return x;
}

}  // namespace fx::test
