/*
 * Limits a pair of band edges so that both fit the sample rate and the low edge stays below the
 * high one. Two rule sets share one algorithm.
 */
#include "fx/filters/band_edges.hpp"

#include <algorithm>
#include <cmath>

namespace fx {

namespace {

struct EdgeRule {
    double rate_factor;
    double high_cap;
    double high_floor;
    double high_default;
    double gap;  // the low edge stays this ratio below the high edge
    double low_cap;
    double low_floor;
    double low_default;
};

constexpr EdgeRule kBandRule{0.42, 12500.0, 300.0, 5800.0, 1.059463094359, 10000.0, 90.0, 1400.0};
constexpr EdgeRule kDriveRule{0.45, 20000.0, 80.0, 2800.0, 1.122462048309373, 18000.0, 30.0, 180.0};

// The high edge is settled first because the low limit depends on it. With the drive rule at 48000
// Hz, edges of 3000 and 2000 keep high at 2000 and pull low down to 2000 / 1.1225, about 1782.
std::pair<double, double> clamp_edges(const EdgeRule& rule, float rate, double low_hz, double high_hz) noexcept {
    // Without a finite rate, the fixed cap alone limits the high edge.
    const double high_limit = std::isfinite(rate)
                                  ? std::min(std::clamp(static_cast<double>(rate), 8000.0, 384000.0) * rule.rate_factor,
                                             rule.high_cap)
                                  : rule.high_cap;
    if (!std::isfinite(high_hz)) high_hz = rule.high_default;
    const double high = std::min(high_limit, std::max(rule.high_floor, high_hz));
    const double low_limit = std::min(high / rule.gap, rule.low_cap);
    if (!std::isfinite(low_hz)) low_hz = rule.low_default;
    const double low = std::min(low_limit, std::max(rule.low_floor, low_hz));
    return {low, high};
}

}  // namespace

std::pair<double, double> clamp_band_edges(float rate, double low_hz, double high_hz) noexcept {
    return clamp_edges(kBandRule, rate, low_hz, high_hz);
}

std::pair<double, double> clamp_drive_band_edges(float rate, double low_hz, double high_hz) noexcept {
    return clamp_edges(kDriveRule, rate, low_hz, high_hz);
}

}  // namespace fx
