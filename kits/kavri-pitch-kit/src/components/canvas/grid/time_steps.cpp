#include "components/canvas/grid/time_steps.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace kavri_pitch::canvas {

namespace {

constexpr std::array<double, 11> kSteps = {0.05, 0.1, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0};
// Far more ticks than any width shows: a bound against absurd windows.
constexpr std::int64_t kMaxTicks = 100000;

}  // namespace

TimeStep time_grid_step(float width, double span) {
    TimeStep result;
    result.lines = std::isnan(width) ? 3.0 : std::clamp(static_cast<double>(width) / 90.0, 3.0, 16.0);
    const double wanted = span / result.lines;
    const auto it = std::find_if(kSteps.begin(), kSteps.end(), [wanted](double s) { return s >= wanted; });
    result.step = it == kSteps.end() ? kSteps.back() : *it;
    return result;
}

TickRange time_grid_ticks(double start, double span, double step) {
    const double first = std::floor(start / step);
    const double last = std::ceil((start + span) / step);
    if (!std::isfinite(first) || !std::isfinite(last) || last < first) {
        return {};
    }
    // k × step ≥ 0: no tick before time 0.
    const double from = std::max(first, 0.0);
    if (last < from || last - from > static_cast<double>(kMaxTicks)) {
        return {};
    }
    return {static_cast<std::int64_t>(from), static_cast<std::int64_t>(last)};
}

}  // namespace kavri_pitch::canvas
