#include "raster/triangle_setup.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "raster/contract.hpp"
#include "raster/row_span_formula.hpp"

namespace raster {

namespace {

using Int128 = __int128;

constexpr Int128 kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr Int128 kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr double kLargestScaled = 4503599627370496.0;  // 2^52

bool fits_int64(Int128 v) { return v >= kInt64Min && v <= kInt64Max; }

// a x b + c x d, or nothing when any step overflows 128 bits.
std::optional<Int128> sum_of_products(Int128 a, Int128 b, Int128 c, Int128 d) {
    Int128 ab = 0;
    Int128 cd = 0;
    Int128 sum = 0;
    if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(c, d, &cd) ||
        __builtin_add_overflow(ab, cd, &sum)) {
        return std::nullopt;
    }
    return sum;
}

// value + the extreme reach of both steps over the box, on the side `pick`
// chooses (min with 0 or max with 0), or nothing on overflow.
template <typename Pick>
std::optional<Int128> reach(Int128 value, Int128 x_step, Int128 width, Int128 y_step, Int128 height, Pick pick) {
    Int128 across = 0;
    Int128 down = 0;
    Int128 sum = 0;
    if (__builtin_mul_overflow(x_step, width, &across) || __builtin_mul_overflow(y_step, height, &down)) {
        return std::nullopt;
    }
    if (__builtin_add_overflow(value, pick(across), &sum) || __builtin_add_overflow(sum, pick(down), &sum)) {
        return std::nullopt;
    }
    return sum;
}

// One coordinate in fixed point, truncated toward zero.
std::optional<std::int64_t> to_fixed_coordinate(float a, double scale) {
    if (!std::isfinite(a)) return std::nullopt;
    const double scaled = static_cast<double>(a) * scale;
    if (std::fabs(scaled) > kLargestScaled) return std::nullopt;
    return static_cast<std::int64_t>(scaled);
}


// Below this magnitude in fixed point (2^20 pixels at the fine scale) every
// difference, product and reach of the set-up fits in 64 bits over a box
// under 2^16 pixels a side: it needs neither 128-bit arithmetic nor overflow
// checks, and gives the edges of the checked set-up.
constexpr std::int64_t kNarrowLimit = std::int64_t{1} << 28;
constexpr std::int64_t kNarrowBox = std::int64_t{1} << 16;

bool narrow(const FixedVertex& p) {
    return p.x > -kNarrowLimit && p.x < kNarrowLimit && p.y > -kNarrowLimit && p.y < kNarrowLimit;
}

// Top and left edges (p to q) leave a centre on them out.
std::int8_t edge_bias(const FixedVertex& p, const FixedVertex& q) {
    return (q.y < p.y || (q.y == p.y && q.x >= p.x)) ? -1 : 0;
}

// setup_edges for narrow vertices and a narrow first sample and box.
TriangleEdges narrow_edges(const std::array<FixedVertex, 3>& v, FixedVertex first_sample, std::int64_t scale) {
    TriangleEdges out;
    for (int k = 0; k < 3; ++k) {
        const FixedVertex& p = v[(k + 1) % 3];
        const FixedVertex& q = v[(k + 2) % 3];
        const std::int64_t dy = p.y - q.y;
        const std::int64_t dx = q.x - p.x;
        out.functions[k] = {scale * dy, scale * dx, (first_sample.x - p.x) * dy + (first_sample.y - p.y) * dx};
        out.biases[k] = edge_bias(p, q);
    }
    return out;
}

std::int64_t clamp_bound(std::int64_t v, std::int64_t lower, std::int64_t upper) {
    v = v < lower ? lower : v;
    return v > upper ? upper : v;
}

// The box's rows from the least and greatest fixed-point y.
BoxRows fixed_box_rows(std::int64_t min_y, std::int64_t max_y, const ClipBox& clip, const PrecisionScale& ps) {
    return {clamp_bound((min_y - ps.half) >> ps.shift, clip.y0, clip.y1),
            clamp_bound((max_y + ps.half) >> ps.shift, clip.y0, clip.y1)};
}

// (w0 x a0 + w1 x a1) + w2 x a2 per lane at the sample whose first two edge
// values are e0 and e1.
template <std::size_t N>
std::array<float, N> attribute_at(std::int64_t e0, std::int64_t e1, float inverse_area,
                                  const std::array<std::array<float, N>, 3>& a) {
    const float w0 = static_cast<float>(e0) * inverse_area;
    const float w1 = static_cast<float>(e1) * inverse_area;
    const float w2 = (1.0f - w0) - w1;
    std::array<float, N> out{};
    for (std::size_t k = 0; k < N; ++k) out[k] = (w0 * a[0][k] + w1 * a[1][k]) + w2 * a[2][k];
    return out;
}

// Base, step per column and step per row of an attribute plane.
template <std::size_t N>
std::array<std::array<float, N>, 3> attribute_plane(const std::array<EdgeFunction, 3>& edges, float inverse_area,
                                                    const std::array<std::array<float, N>, 3>& a) {
    const auto base = attribute_at(edges[0].value, edges[1].value, inverse_area, a);
    const auto right =
        attribute_at(edges[0].value + edges[0].x_step, edges[1].value + edges[1].x_step, inverse_area, a);
    const auto below =
        attribute_at(edges[0].value + edges[0].y_step, edges[1].value + edges[1].y_step, inverse_area, a);
    std::array<std::array<float, N>, 3> plane{base, {}, {}};
    for (std::size_t k = 0; k < N; ++k) {
        plane[1][k] = right[k] - base[k];
        plane[2][k] = below[k] - base[k];
    }
    return plane;
}

}  // namespace

std::optional<TriangleEdges> setup_edges(const std::array<FixedVertex, 3>& v, FixedVertex first_sample,
                                         std::int64_t scale, std::int64_t box_width, std::int64_t box_height) noexcept {
    TriangleEdges out;
    for (int k = 0; k < 3; ++k) {
        const FixedVertex& p = v[(k + 1) % 3];
        const FixedVertex& q = v[(k + 2) % 3];
        const Int128 dy = Int128{p.y} - q.y;
        const Int128 dx = Int128{q.x} - p.x;
        Int128 x_step = 0;
        Int128 y_step = 0;
        if (__builtin_mul_overflow(Int128{scale}, dy, &x_step) || !fits_int64(x_step)) return std::nullopt;
        if (__builtin_mul_overflow(Int128{scale}, dx, &y_step) || !fits_int64(y_step)) return std::nullopt;
        const auto value = sum_of_products(Int128{first_sample.x} - p.x, dy, Int128{first_sample.y} - p.y, dx);
        if (!value || !fits_int64(*value)) return std::nullopt;
        // Every sample of the box, one column and one row past it, bias included.
        const auto lowest =
            reach(*value - 1, x_step, box_width, y_step, box_height, [](Int128 t) { return t < 0 ? t : Int128{0}; });
        const auto highest =
            reach(*value, x_step, box_width, y_step, box_height, [](Int128 t) { return t > 0 ? t : Int128{0}; });
        if (!lowest || !highest || *lowest < kInt64Min || *highest > kInt64Max) return std::nullopt;
        out.functions[k] = {static_cast<std::int64_t>(x_step), static_cast<std::int64_t>(y_step),
                            static_cast<std::int64_t>(*value)};
        out.biases[k] = edge_bias(p, q);
    }
    return out;
}

namespace {

// setup_triangle written into `setup`, the caller's result: false when the
// triangle draws nothing.
bool fill_setup(const std::array<Vec2, 3>& positions, const ClipBox& clip, Precision precision,
                TriangleSetup& setup) {
    const PrecisionScale ps = kPrecisionScales[static_cast<int>(precision)];
    std::array<FixedVertex, 3> v;
    for (int k = 0; k < 3; ++k) {
        // Each coordinate stored apart: a vertex built whole and copied
        // stalls the copy's load on the two stores before it.
        const auto x = to_fixed_coordinate(positions[k].x, static_cast<double>(ps.scale));
        const auto y = to_fixed_coordinate(positions[k].y, static_cast<double>(ps.scale));
        if (!x || !y) return false;
        v[k].x = *x;
        v[k].y = *y;
    }
    const bool narrow_vertices = narrow(v[0]) && narrow(v[1]) && narrow(v[2]);
    // Exact: the differences are below 2^54, their products below 2^108
    // (below 2^29 and 2^58 for narrow vertices).
    const Int128 area = narrow_vertices
                            ? Int128{(v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[1].y - v[0].y) * (v[2].x - v[0].x)}
                            : (Int128{v[1].x} - v[0].x) * (Int128{v[2].y} - v[0].y) -
                                  (Int128{v[1].y} - v[0].y) * (Int128{v[2].x} - v[0].x);
    if (area < 1) return false;

    const std::int64_t min_x = std::min({v[0].x, v[1].x, v[2].x});
    const std::int64_t min_y = std::min({v[0].y, v[1].y, v[2].y});
    const std::int64_t max_x = std::max({v[0].x, v[1].x, v[2].x});
    const std::int64_t max_y = std::max({v[0].y, v[1].y, v[2].y});
    setup.x0 = clamp_bound((min_x - ps.half) >> ps.shift, clip.x0, clip.x1);
    setup.x1 = clamp_bound((max_x + ps.half) >> ps.shift, clip.x0, clip.x1);
    const BoxRows rows = fixed_box_rows(min_y, max_y, clip, ps);
    setup.y0 = rows.first;
    setup.y1 = rows.end;
    const std::int64_t width = setup.x1 - setup.x0;
    const std::int64_t height = setup.y1 - setup.y0;
    if (width <= 0 || height <= 0) return false;

    setup.inverse_doubled_area = 1.0f / static_cast<float>(area);
    const FixedVertex first_sample{setup.x0 * ps.scale + ps.half, setup.y0 * ps.scale + ps.half};
    if (narrow_vertices && narrow(first_sample) && width < kNarrowBox && height < kNarrowBox) {
        setup.edges = narrow_edges(v, first_sample, ps.scale);
        return true;
    }
    const auto edges = setup_edges(v, first_sample, ps.scale, width, height);
    if (!edges) return false;
    setup.edges = *edges;
    return true;
}

}  // namespace

std::optional<TriangleSetup> setup_triangle(const std::array<Vec2, 3>& positions, const ClipBox& clip,
                                            Precision precision) noexcept {
    // Built in place in the one result returned, without a copy through the
    // stack.
    std::optional<TriangleSetup> out(std::in_place);
    if (!fill_setup(positions, clip, precision, *out)) out.reset();
    return out;
}

std::optional<BoxRows> triangle_box_rows(const std::array<Vec2, 3>& positions, const ClipBox& clip,
                                         Precision precision) noexcept {
    const PrecisionScale ps = kPrecisionScales[static_cast<int>(precision)];
    std::array<std::int64_t, 3> y{};
    for (int k = 0; k < 3; ++k) {
        const auto fixed = to_fixed_coordinate(positions[k].y, static_cast<double>(ps.scale));
        if (!fixed) return std::nullopt;
        y[k] = *fixed;
    }
    return fixed_box_rows(std::min({y[0], y[1], y[2]}), std::max({y[0], y[1], y[2]}), clip, ps);
}

DivisionReciprocal prepare_division(std::uint64_t divisor) {
    raster_check(divisor != 0, "assertion failed: divisor != 0");
    if ((divisor & (divisor - 1)) == 0) {
        return {.multiplier = 0, .shift = static_cast<std::uint8_t>(std::countr_zero(divisor))};
    }
    // floor((2^128 - 1) / d) + 1 = ceil(2^128 / d), since d does not divide 2^128.
    constexpr std::uint64_t kOnes = ~std::uint64_t{0};
#if defined(__x86_64__)
    // Two 128-by-64 divisions, each quotient below 2^64 as the remainder
    // carried is below d: one instruction each instead of a wide division.
    const std::uint64_t high = kOnes / divisor;
    const std::uint64_t carried = kOnes % divisor;
    std::uint64_t low = 0;
    std::uint64_t remainder = 0;
    __asm__("divq %[d]" : "=a"(low), "=d"(remainder) : "a"(kOnes), "d"(carried), [d] "r"(divisor) : "cc");
    const unsigned __int128 quotient = (static_cast<unsigned __int128>(high) << 64) | low;
#else
    const unsigned __int128 quotient = ~static_cast<unsigned __int128>(0) / divisor;
#endif
    return {.multiplier = quotient + 1, .shift = 0};
}

std::uint64_t divide(std::uint64_t numerator, const DivisionReciprocal& reciprocal) noexcept {
    return detail::divide_of(numerator, reciprocal);
}

std::array<DivisionReciprocal, 3> prepare_row_divisions(const std::array<EdgeFunction, 3>& edges) noexcept {
    std::array<DivisionReciprocal, 3> out;
    for (int k = 0; k < 3; ++k) {
        const std::int64_t s = edges[k].x_step;
        // |s| in unsigned arithmetic, exact for the most negative step; never 0.
        const std::uint64_t magnitude = s < 0 ? 0 - static_cast<std::uint64_t>(s) : static_cast<std::uint64_t>(s);
        out[k] = prepare_division(magnitude == 0 ? 1 : magnitude);
    }
    return out;
}

std::optional<RowSpan> row_span(const std::array<std::int64_t, 3>& x_steps,
                                const std::array<std::int64_t, 3>& test_values, std::int64_t box_width,
                                const std::array<DivisionReciprocal, 3>& reciprocals) noexcept {
    const RowSpan span = detail::span_of_row(x_steps.data(), test_values.data(), box_width, reciprocals.data());
    if (span.first == span.end) return std::nullopt;
    return span;
}

std::optional<RowSpan> scanned_row_span(const std::array<std::int64_t, 3>& x_steps,
                                        const std::array<std::int64_t, 3>& test_values,
                                        std::int64_t box_width) noexcept {
    const RowSpan span = detail::scan_of_row(x_steps.data(), test_values.data(), box_width);
    if (span.first == span.end) return std::nullopt;
    return span;
}

ColorGradient setup_color_gradient(const std::array<EdgeFunction, 3>& edges, const std::array<ColorF, 3>& vertex_colors,
                                   float inverse_doubled_area) noexcept {
    const auto plane = attribute_plane(edges, inverse_doubled_area, vertex_colors);
    return {.step_per_column = plane[1], .step_per_row = plane[2], .row_color = plane[0], .running_color = plane[0]};
}

}  // namespace raster
