#pragma once
// Inline exponentials, logarithms, tanh and sine for the audio paths of the
// effect library: evaluated in f64 with plain IEEE operations and small
// tables built at compile time (no libm call, so the compiler can inline and
// interleave them). They are good to about 1e-10 relative (the logarithm to
// 1e-11 absolute), so an f32 result is the library function's or one ulp
// beside it. The rounding at the end is exact. Every function is
// [any-thread].

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace fx {

namespace detail {

// 1.5 x 2^52: adding it rounds a double of magnitude below 2^51 to a whole
// number (nearest, ties to even); its low mantissa bits then hold it.
inline constexpr double kRoundingShift = 6755399441055744.0;

// e^x by its Taylor series, for the tables (|x| < 1).
constexpr double series_exp(double x) {
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 30; ++k) {
        term *= x / k;
        sum += term;
    }
    return sum;
}

// ln x = 2 atanh((x - 1) / (x + 1)) by its series, for the tables (x near 1).
constexpr double series_log(double x) {
    const double t = (x - 1.0) / (x + 1.0);
    double power = t;
    double sum = 0.0;
    for (int k = 1; k < 60; k += 2) {
        sum += power / k;
        power *= t * t;
    }
    return 2.0 * sum;
}

// 2^(j / 64) for j = 0..63.
inline constexpr std::array<double, 64> kExp2Table = [] {
    std::array<double, 64> table{};
    for (int j = 0; j < 64; ++j) table[j] = series_exp(j / 64.0 * std::numbers::ln2);
    return table;
}();

// For mantissas m in [1 + i/64, 1 + (i+1)/64): 1/c and log2 c at the centre c.
struct LogEntry {
    double inverse;
    double log2;
};
inline constexpr std::array<LogEntry, 64> kLog2Table = [] {
    std::array<LogEntry, 64> table{};
    for (int i = 0; i < 64; ++i) {
        const double inverse = 1.0 / (1.0 + (i + 0.5) / 64.0);
        table[i] = {inverse, -series_log(inverse) * std::numbers::log2e};
    }
    return table;
}();

}  // namespace detail

// 2^x for -1022 <= x <= 1023; above that infinity, below it 0, and NaN
// stays NaN.
inline double fast_exp2(double x) noexcept {
    if (!(x >= -1022.0 && x <= 1023.0)) return x > 1023.0 ? std::numeric_limits<double>::infinity() : x < 0.0 ? 0.0 : x;
    // x = (64 n + j) / 64 + r / 64 with |r| <= 1/2.
    const double scaled = x * 64.0;
    const double shifted = scaled + detail::kRoundingShift;
    const double whole = shifted - detail::kRoundingShift;
    const double y = (scaled - whole) * (std::numbers::ln2 / 64.0);  // |y| < 0.0055
    const auto k = static_cast<std::int32_t>(std::bit_cast<std::uint64_t>(shifted));
    const double p = 1.0 + y * (1.0 + y * (0.5 + y * (1.0 / 6.0 + y * (1.0 / 24.0))));
    const double power = std::bit_cast<double>(static_cast<std::uint64_t>((k >> 6) + 1023) << 52);
    return detail::kExp2Table[static_cast<std::size_t>(k & 63)] * power * p;
}

// log2 x for a positive normal x; NaN and infinity stay as they are (other
// inputs are not defined).
inline double fast_log2(double x) noexcept {
    if (!(x <= std::numeric_limits<double>::max())) return x;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const auto exponent = static_cast<std::int64_t>(bits >> 52) - 1023;
    const std::size_t index = (bits >> 46) & 63;
    const double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    const detail::LogEntry& e = detail::kLog2Table[index];
    const double r = m * e.inverse - 1.0;  // |r| < 1/128
    // ln(1 + r) to r^5.
    const double p = r * (1.0 + r * (-0.5 + r * (1.0 / 3.0 + r * (-0.25 + r * 0.2))));
    return static_cast<double>(exponent) + e.log2 + p * std::numbers::log2e;
}

// 10^(db / 20); dB beyond about +-6000 give those of fast_exp2.
inline double fast_db_to_gain(double db) noexcept {
    return fast_exp2(db * (std::numbers::ln10 / 20.0 * std::numbers::log2e));
}

// 20 log10 x for a positive normal x, NaN and infinity as fast_log2.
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

// sin x and cos x for |x| below 1e6.
struct SineCosine {
    double sine;
    double cosine;
};

inline SineCosine fast_sincos(double x) noexcept {
    // x = q pi/2 + r with |r| <= pi/4; pi/2 as a 33-bit head (q x head is
    // exact for |q| < 2^20) and its tail.
    constexpr double kTwoOverPi = 0.63661977236758134308;
    constexpr double kHalfPiHead = 1.57079632673412561417e+00;
    constexpr double kHalfPiTail = 6.07710050650619224932e-11;
    const double shifted = x * kTwoOverPi + detail::kRoundingShift;
    const double q = shifted - detail::kRoundingShift;
    const double r = (x - q * kHalfPiHead) - q * kHalfPiTail;
    const double s = r * r;
    // Taylor series of sin to r^13 and of cos to r^14.
    const double sine =
        r + r * s *
                (-1.0 / 6.0 +
                 s * (1.0 / 120.0 +
                      s * (-1.0 / 5040.0 + s * (1.0 / 362880.0 + s * (-1.0 / 39916800.0 + s * (1.0 / 6227020800.0))))));
    const double cosine =
        1.0 +
        s * (-0.5 + s * (1.0 / 24.0 +
                         s * (-1.0 / 720.0 + s * (1.0 / 40320.0 + s * (-1.0 / 3628800.0 +
                                                                       s * (1.0 / 479001600.0 - s / 87178291200.0))))));
    // sin(q pi/2 + r) and cos(q pi/2 + r) by the quadrant q mod 4.
    switch (static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(shifted)) & 3u) {
        case 0:
            return {sine, cosine};
        case 1:
            return {cosine, -sine};
        case 2:
            return {-sine, -cosine};
        default:
            return {-cosine, sine};
    }
}

// sin x for |x| below 1e6.
inline double fast_sin(double x) noexcept { return fast_sincos(x).sine; }

// std::round exactly (halves away from zero), without the library call.
inline double round_half_away(double x) noexcept {
    if (!(std::fabs(x) < 4503599627370496.0)) return x;  // 2^52 and above are whole; NaN stays
    const auto whole = static_cast<double>(static_cast<std::int64_t>(x));
    const double rest = x - whole;
    return std::copysign(rest >= 0.5 ? whole + 1.0 : rest <= -0.5 ? whole - 1.0 : whole, x);
}

}  // namespace fx
