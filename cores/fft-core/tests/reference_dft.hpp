#pragma once
// O(n^2) double-precision DFT and seeded test signals.

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <span>
#include <vector>

namespace fft::test_support {

// The n/2 + 1 bins of the unnormalised DFT of `x`.
inline std::vector<std::complex<double>> reference_dft(std::span<const float> x) {
    const std::size_t n = x.size();
    std::vector<std::complex<double>> bins(n / 2 + 1);
    for (std::size_t k = 0; k < bins.size(); ++k) {
        for (std::size_t t = 0; t < n; ++t) {
            const double angle = -2.0 * std::numbers::pi * static_cast<double>((k * t) % n) / static_cast<double>(n);
            bins[k] += static_cast<double>(x[t]) * std::complex<double>(std::cos(angle), std::sin(angle));
        }
    }
    return bins;
}

// Uniform in [-1, 1) from a fixed seed.
inline std::vector<float> noise(std::size_t length, std::uint32_t seed) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> values(length);
    for (float& v : values) v = uniform(engine);
    return values;
}

}  // namespace fft::test_support
