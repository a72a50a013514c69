#pragma once
// Inline exponentials, logarithms, tanh and sine for the audio paths of the
// effect library: evaluated in f64 with plain IEEE operations (no libm call,
// so the compiler can inline and interleave them), accurate to about 1e-13
// relative, which rounds to the same f32 as the library function or one ulp
// beside it. Every function is [any-thread].

#include <bit>
#include <cstdint>
#include <numbers>

namespace fx {

namespace detail {

// 1.5 x 2^52: adding it rounds a double of magnitude below 2^51 to a whole
// number in the current (nearest-even) mode; its low mantissa bits hold it.
inline constexpr double kRoundingShift = 6755399441055744.0;

}  // namespace detail

// 2^x with x limited to -1022..1023; NaN stays NaN.
inline double fast_exp2(double x) noexcept {
    x = x < -1022.0 ? -1022.0 : x > 1023.0 ? 1023.0 : x;
    const double shifted = x + detail::kRoundingShift;
    const double whole = shifted - detail::kRoundingShift;
    const double f = (x - whole) * std::numbers::ln2;  // |f| <= ln2 / 2
    // e^f by Taylor series to f^12, Horner's scheme.
    double p = 1.0 / 479001600.0;
    p = p * f + 1.0 / 39916800.0;
    p = p * f + 1.0 / 3628800.0;
    p = p * f + 1.0 / 362880.0;
    p = p * f + 1.0 / 40320.0;
    p = p * f + 1.0 / 5040.0;
    p = p * f + 1.0 / 720.0;
    p = p * f + 1.0 / 120.0;
    p = p * f + 1.0 / 24.0;
    p = p * f + 1.0 / 6.0;
    p = p * f + 0.5;
    p = p * f + 1.0;
    p = p * f + 1.0;
    const auto n = static_cast<std::int64_t>(static_cast<std::int32_t>(std::bit_cast<std::uint64_t>(shifted)));
    return p * std::bit_cast<double>(static_cast<std::uint64_t>(n + 1023) << 52);
}

// log2 x for a positive, finite, normal x (other inputs are not defined).
inline double fast_log2(double x) noexcept {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    // The mantissa m in [sqrt(1/2), sqrt(2)) and its exponent.
    const std::uint64_t shifted = bits - 0x3FE6A09E667F3BCDull;  // bits of sqrt(1/2)
    const auto exponent = static_cast<std::int64_t>(shifted) >> 52;
    const double m = std::bit_cast<double>(bits - (static_cast<std::uint64_t>(exponent) << 52));
    // ln m = 2 atanh(t) with t = (m - 1) / (m + 1), |t| < 0.1716.
    const double t = (m - 1.0) / (m + 1.0);
    const double s = t * t;
    double p = 1.0 / 17.0;
    p = p * s + 1.0 / 15.0;
    p = p * s + 1.0 / 13.0;
    p = p * s + 1.0 / 11.0;
    p = p * s + 1.0 / 9.0;
    p = p * s + 1.0 / 7.0;
    p = p * s + 1.0 / 5.0;
    p = p * s + 1.0 / 3.0;
    p = p * s + 1.0;
    return static_cast<double>(exponent) + (2.0 * std::numbers::log2e) * (t * p);
}

// 10^(db / 20); dB beyond about +-6000 give the limits of fast_exp2.
inline double fast_db_to_gain(double db) noexcept {
    return fast_exp2(db * (std::numbers::ln10 / 20.0 * std::numbers::log2e));
}

// 20 log10 x for a positive, finite, normal x.
inline double fast_gain_to_db(double x) noexcept {
    return fast_log2(x) * (20.0 / std::numbers::log2e / std::numbers::ln10);
}

// tanh x as f32; NaN stays NaN.
inline float fast_tanh(float x) noexcept {
    const double a = x < 0.0f ? -static_cast<double>(x) : static_cast<double>(x);
    if (!(a < 9.5)) return a > 0.0 ? (x < 0.0f ? -1.0f : 1.0f) : x;  // 1 in f32 there; NaN passes
    if (a < 0x1p-13) return x;
    const double e = fast_exp2(a * (2.0 * std::numbers::log2e));
    const double t = (e - 1.0) / (e + 1.0);
    return static_cast<float>(x < 0.0f ? -t : t);
}

// sin x for |x| below 1e6.
inline double fast_sin(double x) noexcept {
    // x = q pi/2 + r with |r| <= pi/4; pi/2 as a 33-bit head (q x head is
    // exact for |q| < 2^20) and its tail.
    constexpr double kTwoOverPi = 0.63661977236758134308;
    constexpr double kHalfPiHead = 1.57079632673412561417e+00;
    constexpr double kHalfPiTail = 6.07710050650619224932e-11;
    const double shifted = x * kTwoOverPi + detail::kRoundingShift;
    const double q = shifted - detail::kRoundingShift;
    const double r = (x - q * kHalfPiHead) - q * kHalfPiTail;
    const double s = r * r;
    // Taylor series of sin to r^15 and of cos to r^16.
    double sp = -1.0 / 1307674368000.0;
    sp = sp * s + 1.0 / 6227020800.0;
    sp = sp * s - 1.0 / 39916800.0;
    sp = sp * s + 1.0 / 362880.0;
    sp = sp * s - 1.0 / 5040.0;
    sp = sp * s + 1.0 / 120.0;
    sp = sp * s - 1.0 / 6.0;
    const double sine = r + r * s * sp;
    double cp = 1.0 / 20922789888000.0;
    cp = cp * s - 1.0 / 87178291200.0;
    cp = cp * s + 1.0 / 479001600.0;
    cp = cp * s - 1.0 / 3628800.0;
    cp = cp * s + 1.0 / 40320.0;
    cp = cp * s - 1.0 / 720.0;
    cp = cp * s + 1.0 / 24.0;
    cp = cp * s - 0.5;
    const double cosine = 1.0 + s * cp;
    const auto quadrant = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(shifted)) & 3u;
    const double value = (quadrant & 1u) != 0 ? cosine : sine;
    return (quadrant & 2u) != 0 ? -value : value;
}

}  // namespace fx
