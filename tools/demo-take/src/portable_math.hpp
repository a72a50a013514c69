#pragma once
// sin, cos and exp from additions and multiplications only, so the take does
// not depend on how a math library rounds: the same samples on every system.
// Accurate to a few units in the last place over the ranges the take uses
// (|x| below 1e6 for sin and cos, results inside the double range for exp).

#include <cmath>
#include <cstdint>

namespace demo_take::portable {

// pi/2 and ln 2 in two parts each: a head of 26 significant bits, so that k
// times it is exact for every k below 2^27, and the rest.
inline constexpr double kHalfPiHead = 1.5707963109016418;
inline constexpr double kHalfPiTail = 1.5893254773528196e-08;
inline constexpr double kTwoOverPi = 0.6366197723675814;
inline constexpr double kLn2Head = 0.6931471675634384;
inline constexpr double kLn2Tail = 1.2996506893889889e-08;
inline constexpr double kOneOverLn2 = 1.4426950408889634;

// Taylor series of sin and cos on |r| <= pi/4.
inline double sin_kernel(double r) {
    const double r2 = r * r;
    double term = r, sum = r;
    for (int n = 1; n <= 10; ++n) {
        term *= -r2 / static_cast<double>((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

inline double cos_kernel(double r) {
    const double r2 = r * r;
    double term = 1.0, sum = 1.0;
    for (int n = 1; n <= 10; ++n) {
        term *= -r2 / static_cast<double>((2 * n - 1) * (2 * n));
        sum += term;
    }
    return sum;
}

// x = k pi/2 + r with |r| <= pi/4 (about), and k's quadrant.
inline double reduce_quadrant(double x, int& quadrant) {
    const double k = std::floor(x * kTwoOverPi + 0.5);
    quadrant = static_cast<int>(static_cast<std::int64_t>(k) & 3);
    return (x - k * kHalfPiHead) - k * kHalfPiTail;
}

inline double sin(double x) {
    int quadrant = 0;
    const double r = reduce_quadrant(x, quadrant);
    switch (quadrant) {
    case 0: return sin_kernel(r);
    case 1: return cos_kernel(r);
    case 2: return -sin_kernel(r);
    default: return -cos_kernel(r);
    }
}

inline double cos(double x) {
    int quadrant = 0;
    const double r = reduce_quadrant(x, quadrant);
    switch (quadrant) {
    case 0: return cos_kernel(r);
    case 1: return -sin_kernel(r);
    case 2: return -cos_kernel(r);
    default: return sin_kernel(r);
    }
}

// x = k ln 2 + r with |r| <= ln 2 / 2; e^r by its series, then scaled by 2^k
// exactly.
inline double exp(double x) {
    const double k = std::floor(x * kOneOverLn2 + 0.5);
    const double r = (x - k * kLn2Head) - k * kLn2Tail;
    double term = 1.0, sum = 1.0;
    for (int n = 1; n <= 14; ++n) {
        term *= r / static_cast<double>(n);
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(k));
}

inline double exp2(double x) { return exp(x * 0.6931471805599453); }  // x ln 2

}  // namespace demo_take::portable
