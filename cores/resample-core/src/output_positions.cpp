#include "output_positions.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sinc_kernel.hpp"

namespace resample::detail {

namespace {

constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();

// The binade of x: |x| in [lower, 2 x lower) with x's sign, grid (ulp) `grid`.
struct Binade {
    double lower = 0.0;
    double grid = 0.0;
    bool negative = false;
};

bool binade_of(double x, Binade& out) {
    // Near zero and at the extremes a run is not worth its checks.
    if (!std::isfinite(x) || std::abs(x) < 0x1p-1000 || std::abs(x) > 0x1p1000) return false;
    int exponent = 0;
    (void)std::frexp(x, &exponent);  // |x| in [2^(exponent - 1), 2^exponent)
    out.lower = std::ldexp(1.0, exponent - 1);
    out.grid = std::ldexp(1.0, exponent - 53);
    out.negative = x < 0.0;
    return true;
}

// The edge of `b` that a growing sum moves toward, less two grid points.
double safe_edge(const Binade& b) { return b.negative ? -b.lower - 2.0 * b.grid : 2.0 * b.lower - 2.0 * b.grid; }

// Whether v lies in `b` and its step rounds on b's grid and lands in b, two
// grid points clear of the edge the sum moves toward.
bool safe_step(double v, double step, const Binade& b) {
    const double magnitude = std::abs(v);
    if ((v < 0.0) != b.negative || magnitude < b.lower || magnitude >= 2.0 * b.lower) return false;
    const double next = v + step;
    return b.negative ? next <= safe_edge(b) : next < safe_edge(b);
}

}  // namespace

OutputPositions::OutputPositions(double step) : step_(step), value_(kFirstPosition) {}

void OutputPositions::extend_past(std::uint64_t n) {
    while (next_ <= n && next_ != kNoEnd) {
        const std::uint64_t m = next_;
        const double x = value_;
        const double x1 = x + step_;
        const double x2 = x1 + step_;
        Binade b;
        if (!binade_of(x, b) || !safe_step(x, step_, b) || !safe_step(x1, step_, b)) {
            runs_.push_back({m, 1, x, 0.0});
            next_ = m + 1;
            value_ = x1;
            continue;
        }
        const double increment = x2 - x1;
        if (increment == 0.0) {
            // The step is below half a grid point: the sum never moves again.
            runs_.push_back({m, kNoEnd - m, x, 0.0});
            next_ = kNoEnd;
            continue;
        }
        // A tie broken toward an even grid point can make the first increment
        // differ; from the second value on it holds.
        std::uint64_t first = m;
        double base = x;
        if (x1 - x != increment) {
            runs_.push_back({m, 1, x, 0.0});
            first = m + 1;
            base = x1;
        }
        const auto at = [&](std::uint64_t j) { return base + static_cast<double>(j) * increment; };
        // s = the first j whose step is not safe.
        const double estimate = std::floor((safe_edge(b) - step_ - base) / increment);
        std::uint64_t s = estimate > 0.0 ? static_cast<std::uint64_t>(std::min(estimate, 0x1p62)) : 0;
        while (safe_step(at(s), step_, b)) ++s;
        while (s > 0 && !safe_step(at(s - 1), step_, b)) --s;
        runs_.push_back({first, s + 1, base, increment});
        next_ = first + s + 1;
        value_ = at(s) + step_;
    }
}

const OutputPositions::Run& OutputPositions::run_of(std::uint64_t n) const {
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), n, [](std::uint64_t v, const Run& r) { return v < r.first; });
    return *(after - 1);
}

double OutputPositions::after(std::uint64_t additions) {
    extend_past(additions);
    const Run& run = run_of(additions);
    return run.base + static_cast<double>(additions - run.first) * run.increment;
}

std::uint64_t OutputPositions::first_reaching(__int128 bound, std::uint64_t count) {
    std::uint64_t lo = 0;
    std::uint64_t hi = count;
    while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (floor_to_i128(after(mid + 1)) >= bound) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

}  // namespace resample::detail
