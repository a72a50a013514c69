#include "fx/distortion/oversampler.hpp"

#include <algorithm>
#include <cmath>

namespace fx {

namespace {

double bessel_i0(double z) noexcept {
    double sum = 1.0;
    double term = 1.0;  // (z/2)^k / k!
    for (int k = 1; k <= 23; ++k) {
        term *= (z / 2.0) / k;
        const double squared = term * term;
        sum += squared;
        if (squared < 1e-12 * sum) break;
    }
    return sum;
}

}  // namespace

double kaiser_weight(double x, double beta) noexcept {
    return bessel_i0(beta * std::sqrt(std::max(0.0, 1.0 - x * x))) / bessel_i0(beta);
}

std::array<float, 79> kaiser_lowpass_taps() noexcept {
    std::array<float, 79> taps{};
    for (int i = 0; i < 79; ++i) {
        const int e = i - 39;
        const float ef = static_cast<float>(e);
        const float ideal = e == 0 ? 0.435f : std::sin(1.3665929f * ef) / (3.1415927f * ef);
        taps[static_cast<std::size_t>(i)] = ideal * static_cast<float>(kaiser_weight(e / 39.0, 7.0));
    }
    return taps;
}

std::array<float, 24> halfband_coefficients() noexcept {
    std::array<float, 24> c{};
    for (int j = 0; j < 24; ++j) {
        const auto x = static_cast<float>(2 * j - 23);
        c[static_cast<std::size_t>(j)] =
            std::sin(x * 1.5707964f) / (x * 3.1415927f) * static_cast<float>(kaiser_weight(x / 23.0f, 8.0));
    }
    return c;
}

Oversampler new_oversampler() noexcept {
    Oversampler o;
    o.decimation_taps = kaiser_lowpass_taps();
    o.halfband = halfband_coefficients();
    return o;
}

std::array<float, 2> oversample_up(SampleRing<32>& ring, const std::array<float, 24>& c, float x) noexcept {
    ring.push(x);
    float sum = 0.0f;
    for (std::size_t j = 0; j < 24; ++j) sum += c[j] * ring.at(j);
    return {2.0f * sum, ring.at(11)};
}

float halfband_decimate(const SampleRing<64>& ring, const std::array<float, 24>& c) noexcept {
    float sum = 0.5f * ring.at(23);
    for (std::size_t i = 0; i < 24; ++i) sum += c[i] * ring.at(2 * i);
    return sum;
}

float decimate_two_to_one(Oversampler& o, float first, float second) noexcept {
    o.twice.push(first);
    o.twice.push(second);
    float sum = 0.0f;
    for (std::size_t i = 0; i < 79; ++i) sum += o.decimation_taps[i] * o.twice.at(i);
    return sum;
}

void clear_oversampler(Oversampler& o) noexcept {
    o.twice = {};
    o.up_first = {};
    o.up_second = {};
    o.four_times = {};
}

}  // namespace fx
