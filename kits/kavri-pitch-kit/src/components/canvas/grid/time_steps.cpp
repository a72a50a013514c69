#include "components/canvas/grid/time_steps.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kavri_pitch::canvas {

namespace {

constexpr std::array<double, 11> kSteps = {0.05, 0.1, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0};
// Steps the ruler may take beyond the grid's, so that labels of long takes fit.
constexpr std::array<double, 6> kLongSteps = {120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0};
constexpr float kLabelInset = 4.0f;
constexpr float kLabelGap = 8.0f;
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

double ruler_label_step(float width, double start, double span,
                        const std::function<float(double seconds, double step)>& label_width) {
    const double grid = time_grid_step(width, span).step;
    const double per_second = static_cast<double>(width) / std::max(span, 0.000001);
    std::vector<double> steps;
    for (const double s : kSteps) steps.push_back(s);
    for (const double s : kLongSteps) steps.push_back(s);
    double step = grid;
    for (const double s : steps) {
        // Ticks stay on grid lines: the grid's step and its whole multiples.
        const double ratio = s / grid;
        if (s < grid || std::abs(ratio - std::round(ratio)) > 1e-9) continue;
        step = s;
        const double last = std::max(std::floor((start + span) / s) * s, 0.0);
        if (s * per_second >= kLabelInset + label_width(last, s) + kLabelGap) break;
    }
    return step;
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
