/*
 * Turns a band's frequency, gain, Q and sample rate into second-order filter coefficients. Each
 * design first passes its inputs through a shared step that limits them and forms the
 * trigonometric terms, then fills in its numerator and denominator and divides them by the leading
 * denominator term. Nothing is kept between calls, and the arithmetic stays in double until the
 * finished set is narrowed to float.
 */
#include "fx/biquad.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace fx {

namespace {

struct Prewarp {
    double alpha;
    double cos_w;
    double a;  // 10^(gain/40); 1 for kinds without a gain
};

// Limits the inputs and forms α, cos w and A; none when an input is not finite.
std::optional<Prewarp> prewarp(double f, double gain_db, bool has_gain, double q, double r) {
    // A gain that is not finite matters only to kinds that use one; the pass filters hand in 0 and
    // skip the check.
    if (!std::isfinite(f) || !std::isfinite(r) || !std::isfinite(q) || (has_gain && !std::isfinite(gain_db)))
        return std::nullopt;
    // The rate is raised first because both frequency limits depend on it; from 1 Hz up the lower
    // limit stays below the upper, as std::clamp requires.
    r = std::max(r, 1.0);
    // Staying under half the rate keeps w below pi, so sin w and alpha stay positive. At 48000 Hz
    // a request for 30000 Hz becomes 23952.
    f = std::clamp(f, std::max(1e-6 * r, 1e-4), 0.499 * r);
    q = std::clamp(q, 1e-4, 1e4);
    const double g = std::clamp(gain_db, -120.0, 120.0);
    const double w = 2.0 * std::numbers::pi * f / r;
    return Prewarp{std::sin(w) / (2.0 * q), std::cos(w), has_gain ? std::pow(10.0, g / 40.0) : 1.0};
}

// Dividing by a0 makes the leading denominator term 1, so only five values are stored.
BiquadCoefficients normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace

BiquadCoefficients design_peak(double frequency_hz, double gain_db, double q, double rate_hz) {
    const auto p = prewarp(frequency_hz, gain_db, true, q, rate_hz);
    if (!p) return {};
    const auto [alpha, c, a] = *p;
    // The gain at the centre is a squared: 6 dB gives a = 1.413 and a factor of 1.995. At 0 dB
    // numerator and denominator are equal.
    return normalised(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}

BiquadCoefficients design_low_shelf(double frequency_hz, double gain_db, double q, double rate_hz) {
    const auto p = prewarp(frequency_hz, gain_db, true, q, rate_hz);
    if (!p) return {};
    const auto [alpha, c, a] = *p;
    const double k = 2 * std::sqrt(a) * alpha;
    return normalised(a * ((a + 1) - (a - 1) * c + k), 2 * a * ((a - 1) - (a + 1) * c), a * ((a + 1) - (a - 1) * c - k),
                      (a + 1) + (a - 1) * c + k, -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - k);
}

BiquadCoefficients design_high_shelf(double frequency_hz, double gain_db, double q, double rate_hz) {
    const auto p = prewarp(frequency_hz, gain_db, true, q, rate_hz);
    if (!p) return {};
    const auto [alpha, c, a] = *p;
    const double k = 2 * std::sqrt(a) * alpha;
    return normalised(a * ((a + 1) + (a - 1) * c + k), -2 * a * ((a - 1) + (a + 1) * c), a * ((a + 1) + (a - 1) * c - k),
                      (a + 1) - (a - 1) * c + k, 2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - k);
}

BiquadCoefficients design_low_pass(double frequency_hz, double q, double rate_hz) {
    const auto p = prewarp(frequency_hz, 0.0, false, q, rate_hz);
    if (!p) return {};
    const auto [alpha, c, a] = *p;
    return normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

BiquadCoefficients design_high_pass(double frequency_hz, double q, double rate_hz) {
    const auto p = prewarp(frequency_hz, 0.0, false, q, rate_hz);
    if (!p) return {};
    const auto [alpha, c, a] = *p;
    return normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

// Gain is not passed on for the pass kinds.
BiquadCoefficients design_biquad(const BandParams& band, double rate_hz) {
    switch (band.kind) {
    case BandKind::LowShelf: return design_low_shelf(band.frequency_hz, band.gain_db, band.q, rate_hz);
    case BandKind::HighShelf: return design_high_shelf(band.frequency_hz, band.gain_db, band.q, rate_hz);
    case BandKind::LowPass: return design_low_pass(band.frequency_hz, band.q, rate_hz);
    case BandKind::HighPass: return design_high_pass(band.frequency_hz, band.q, rate_hz);
    case BandKind::Peak: break;
    }
    return design_peak(band.frequency_hz, band.gain_db, band.q, rate_hz);
}

BiquadCoefficients32 highpass_coefficients(float cutoff_hz, float rate_hz, float q) {
    // Q and rate swap places between the two signatures.
    return to_float_coefficients(design_high_pass(cutoff_hz, q, rate_hz));
}

BiquadCoefficients32 to_float_coefficients(const BiquadCoefficients& c) {
    return {static_cast<float>(c.b0), static_cast<float>(c.b1), static_cast<float>(c.b2), static_cast<float>(c.a1),
            static_cast<float>(c.a2)};
}

}  // namespace fx
