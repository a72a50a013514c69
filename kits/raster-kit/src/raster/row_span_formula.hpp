#pragma once
// The exact division and the row span, included by the unit of every SIMD
// level so that each level's fillers walk rows with their own inlined copy.
// Internal linkage, as for the pixel formulas.

#include <cstdint>

#include "raster/triangle_setup.hpp"

namespace raster::detail {
namespace {

inline std::uint64_t divide_of(std::uint64_t n, const DivisionReciprocal& r) {
    if (r.multiplier == 0) return n >> r.shift;
    // floor(multiplier x n / 2^128) without losing the low word's carry.
    const auto high = static_cast<std::uint64_t>(r.multiplier >> 64);
    const auto low = static_cast<std::uint64_t>(r.multiplier);
    const unsigned __int128 low_product = static_cast<unsigned __int128>(low) * n;
    const unsigned __int128 sum = static_cast<unsigned __int128>(high) * n + (low_product >> 64);
    return static_cast<std::uint64_t>(sum >> 64);
}

// The row's span, or first == end == 0 when it has none.
inline RowSpan span_of_row(const std::int64_t* x_steps, const std::int64_t* test_values, std::int64_t box_width,
                           const DivisionReciprocal* reciprocals) {
    std::uint64_t first = 0;
    std::uint64_t end = box_width > 0 ? static_cast<std::uint64_t>(box_width) : 0;
    for (int k = 0; k < 3; ++k) {
        const std::int64_t t = test_values[k];
        const std::int64_t s = x_steps[k];
        if (t >= 0) {
            if (s < 0) {
                const std::uint64_t e = divide_of(static_cast<std::uint64_t>(t), reciprocals[k]) + 1;
                end = e < end ? e : end;
            }
        } else {
            if (s <= 0) return {};
            // ceil(-t / s); -t taken in unsigned arithmetic, exact for the most negative t.
            const std::uint64_t n = 0 - static_cast<std::uint64_t>(t);
            const std::uint64_t f = divide_of(n - 1, reciprocals[k]) + 1;
            first = f > first ? f : first;
        }
    }
    if (first >= end) return {};
    return {static_cast<std::int64_t>(first), static_cast<std::int64_t>(end)};
}

// The span of a row of a narrow box, column by column: a column is covered
// when every test value there is at least 0, and the covered columns of a row
// are one run, so this is the span the divisions give.
inline RowSpan scan_of_row(const std::int64_t* x_steps, const std::int64_t* test_values, std::int64_t box_width) {
    std::int64_t first = box_width;
    std::int64_t end = 0;
    for (std::int64_t x = 0; x < box_width; ++x) {
        if (test_values[0] + x * x_steps[0] >= 0 && test_values[1] + x * x_steps[1] >= 0 &&
            test_values[2] + x * x_steps[2] >= 0) {
            first = first < x ? first : x;
            end = x + 1;
        }
    }
    if (first >= end) return {};
    return {first, end};
}

}  // namespace
}  // namespace raster::detail
