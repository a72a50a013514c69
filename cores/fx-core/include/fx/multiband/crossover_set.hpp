#pragma once
// The three-band crossover of one channel that the multiband compressor and
// the harmonic drive share: five state-variable filters at Q
// 0.7071067811865476, filters 1 and 2 at the low edge, 3, 4 and 5 at the high
// edge. The three bands sum to an all-pass of the input. Splitting is
// [audio-thread]; nothing allocates.

#include <array>
#include <utility>

#include "fx/filters/state_variable_filter.hpp"

namespace fx {

inline constexpr double kCrossoverQ = 0.7071067811865476;

struct CrossoverSet {
    std::array<StateVariableFilter, 5> filters;
};

struct ThreeBands {
    double low;
    double mid;
    double high;
};

// Five filters at `rate` set to the (low, high) edges in Hz, zero states.
CrossoverSet design_crossover_set(float rate, std::pair<double, double> edges) noexcept;

// The two-filter split of the crossover set, which is crossover_split:
// returns (low, high).
inline std::pair<double, double> lr4_split(StateVariableFilter& a, StateVariableFilter& b, double x) noexcept {
    return crossover_split(a, b, x);
}

// (low, rest) from filters 1 and 2, (mid, high) of the rest from filters 3
// and 4, then the low band through filter 5 as an all-pass so that all three
// bands carry the same phase shift.
ThreeBands split_three_bands(CrossoverSet& set, double x) noexcept;

}  // namespace fx
