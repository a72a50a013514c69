/*
 * Splits a sample into three bands through two chained crossovers.
 */
#include "fx/multiband/crossover_set.hpp"

namespace fx {

CrossoverSet design_crossover_set(float rate, std::pair<double, double> edges) noexcept {
    CrossoverSet set;
    for (std::size_t i = 0; i < set.filters.size(); ++i) {
        set.filters[i] = state_filter_new(rate);
        state_filter_set(set.filters[i], i < 2 ? edges.first : edges.second, kCrossoverQ);
    }
    return set;
}

ThreeBands split_three_bands(CrossoverSet& set, double x) noexcept {
    auto& f = set.filters;
    const auto [low, rest] = lr4_split(f[0], f[1], x);
    const auto [mid, high] = lr4_split(f[2], f[3], rest);
    // Low skips the upper split, so f[4] makes it an allpass at that edge, matching the phase
    // shift mid and high pick up there.
    const double low_band = state_filter_step(f[4], low).band;
    return {low - 2.0 * f[4].k * low_band, mid, high};
}

}  // namespace fx
