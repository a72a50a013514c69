#pragma once
// Synthetic voices for the formant tests.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace fx::test_signals {

// Resonance centres of the vowel, Hz.
inline constexpr double kFormants[] = {700.0, 1200.0, 2500.0};

// Harmonics of f0 weighted by three resonances, a crude sung vowel with a
// peak near 0.5.
inline std::vector<float> vowel(std::uint32_t rate, double f0, std::size_t length) {
    const double widths[] = {100.0, 120.0, 220.0};
    std::vector<float> out(length, 0.0f);
    for (double f = f0; f < 0.45 * rate; f += f0) {
        double amplitude = 0.0;
        for (int i = 0; i < 3; ++i) {
            const double d = (f - kFormants[i]) / widths[i];
            amplitude += 1.0 / (1.0 + d * d);
        }
        amplitude *= 0.05;
        for (std::size_t t = 0; t < length; ++t) {
            out[t] += static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * f * t / rate));
        }
    }
    return out;
}

// Uniform noise in [-amplitude, amplitude).
inline std::vector<float> noise(std::size_t length, float amplitude, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amplitude, amplitude);
    std::vector<float> out(length);
    for (float& x : out) x = u(rng);
    return out;
}

}  // namespace fx::test_signals
