#pragma once
// Biquad band designs (the audio-EQ-cookbook forms) and the direct-form-I
// filter that runs them. Designs compute in 64-bit floats, allocate nothing
// and never fail: an input that fails the design's check gives the identity.
// Every call is [any-thread].

#include <cstdint>

namespace fx {

enum class BandKind : std::uint8_t { Peak = 0, LowShelf = 1, HighShelf = 2, LowPass = 3, HighPass = 4 };

// b0, b1, b2, a1, a2, already divided by a0. The default is the identity.
template <class Float>
struct BasicBiquadCoefficients {
    Float b0 = 1;
    Float b1 = 0;
    Float b2 = 0;
    Float a1 = 0;
    Float a2 = 0;

    friend bool operator==(const BasicBiquadCoefficients&, const BasicBiquadCoefficients&) = default;
};
using BiquadCoefficients = BasicBiquadCoefficients<double>;
using BiquadCoefficients32 = BasicBiquadCoefficients<float>;

// One channel's history: x[n-1], x[n-2], y[n-1], y[n-2].
template <class Float>
struct BiquadState {
    Float x1 = 0;
    Float x2 = 0;
    Float y1 = 0;
    Float y2 = 0;
};

// Frequency in Hz, gain in dB (used by the peak and shelf kinds), Q.
struct BandParams {
    double frequency_hz = 1000.0;
    double gain_db = 0.0;
    double q = 0.707;
    BandKind kind = BandKind::Peak;
};

// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
template <class Float>
Float biquad_step(const BasicBiquadCoefficients<Float>& c, BiquadState<Float>& s, Float x) noexcept {
    const Float y = c.b0 * x + c.b1 * s.x1 + c.b2 * s.x2 - c.a1 * s.y1 - c.a2 * s.y2;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

// Input handling shared by the designs: identity for a non-finite frequency,
// rate, Q or (peak and shelves) gain; rate at least 1; frequency limited to
// [max(1e-6 x rate, 1e-4), 0.499 x rate]; Q to [1e-4, 1e4]; gain to ±120 dB.
BiquadCoefficients design_peak(double frequency_hz, double gain_db, double q, double rate_hz);
BiquadCoefficients design_low_shelf(double frequency_hz, double gain_db, double q, double rate_hz);
BiquadCoefficients design_high_shelf(double frequency_hz, double gain_db, double q, double rate_hz);
BiquadCoefficients design_low_pass(double frequency_hz, double q, double rate_hz);
BiquadCoefficients design_high_pass(double frequency_hz, double q, double rate_hz);

// Dispatches on the kind; a kind value above 4 designs a peak.
BiquadCoefficients design_biquad(const BandParams& band, double rate_hz);

// The high-pass design, computed in 64 bits and stored in 32.
BiquadCoefficients32 highpass_coefficients(float cutoff_hz, float rate_hz, float q);

// Narrows 64-bit coefficients to 32-bit ones.
BiquadCoefficients32 to_float_coefficients(const BiquadCoefficients& c);

}  // namespace fx
