#pragma once
// A triangle's set-up in fixed point: exact integer edge functions whose range
// is proven once per triangle, the pixel box inside the clip, the per-row span
// of covered pixel centres and the interpolated colour plane.
//
// A pixel centre is inside when value + bias >= 0 for all three edges. Top and
// left edges (bias -1) leave a centre lying exactly on them out, bottom and
// right edges take it, so two triangles sharing an edge claim each centre on
// it exactly once.
//
// Sections: records; set-up; row spans; colour plane.

#include <array>
#include <cstdint>
#include <optional>

#include "raster/color_gradient.hpp"
#include "raster/division_reciprocal.hpp"

namespace raster {

// ---- records -----------------------------------------------------------------

// Fine (1/256 pixel) for boxes up to 4096 pixels a side, coarse (1/4 pixel)
// beyond.
enum class Precision : std::uint8_t { fine, coarse };

struct PrecisionScale {
    std::int64_t scale;  // S: fixed-point units per pixel
    std::int64_t half;   // S / 2
    int shift;           // log2 S
};

// Indexed by Precision.
inline constexpr PrecisionScale kPrecisionScales[2] = {{256, 128, 8}, {4, 2, 2}};

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

// A vertex in fixed point: pixels x S, truncated toward zero.
struct FixedVertex {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// Whole-pixel bounds inside the target: columns x0..x1 - 1, rows y0..y1 - 1.
struct ClipBox {
    std::uint32_t x0 = 0;
    std::uint32_t y0 = 0;
    std::uint32_t x1 = 0;
    std::uint32_t y1 = 0;
};

// One edge; its value over the doubled area is the opposite vertex's weight.
struct EdgeFunction {
    std::int64_t x_step = 0;  // change from one pixel centre to the next on the right
    std::int64_t y_step = 0;  // change to the centre below
    std::int64_t value = 0;   // at the box's first pixel centre
};

// Edge 0 runs from vertex 1 to 2, edge 1 from 2 to 0, edge 2 from 0 to 1.
struct TriangleEdges {
    std::array<EdgeFunction, 3> functions{};
    std::array<std::int8_t, 3> biases{};  // 0, or -1 on top and left edges
};

struct TriangleSetup {
    std::int64_t x0 = 0;  // pixel box: columns x0..x1 - 1, rows y0..y1 - 1
    std::int64_t y0 = 0;
    std::int64_t x1 = 0;
    std::int64_t y1 = 0;
    float inverse_doubled_area = 0.0f;
    TriangleEdges edges;
};

// Covered columns first..end - 1 of one row, relative to the box's left edge.
struct RowSpan {
    std::int64_t first = 0;
    std::int64_t end = 0;
    friend bool operator==(const RowSpan&, const RowSpan&) = default;
};

// ---- set-up ------------------------------------------------------------------

// [any-thread] the set-up of the triangle `positions` (pixels, clockwise on
// the y-down screen) within `clip`, or nothing when it draws nothing: a
// non-finite coordinate, one beyond 2^52 in fixed point, a doubled area below
// 1 (counter-clockwise, collinear or collapsed by the truncation), an empty
// box, or edge values that do not fit in 64 bits.
[[nodiscard]] std::optional<TriangleSetup> setup_triangle(const std::array<Vec2, 3>& positions, const ClipBox& clip,
                                                          Precision precision) noexcept;

// Rows first..end - 1 of a triangle's pixel box.
struct BoxRows {
    std::int64_t first = 0;
    std::int64_t end = 0;
};

// [any-thread] the rows of the box setup_triangle gives `positions` within
// `clip` (its y0..y1 - 1) when it gives one; nothing only where it gives
// nothing (a y not finite or beyond 2^52 in fixed point). Costs a fraction of
// the set-up, so that a walk over row windows passes over the triangles
// outside a window cheaply.
[[nodiscard]] std::optional<BoxRows> triangle_box_rows(const std::array<Vec2, 3>& positions, const ClipBox& clip,
                                                       Precision precision) noexcept;

// [any-thread] the three edge functions of the fixed-point triangle `v`
// evaluated at `first_sample`, stepping `scale` units per pixel over a box of
// `box_width` x `box_height` pixels; nothing when a step, a value or any
// value of the box (one column and one row past it, bias included) does not
// fit in 64 bits.
[[nodiscard]] std::optional<TriangleEdges> setup_edges(const std::array<FixedVertex, 3>& v, FixedVertex first_sample,
                                                       std::int64_t scale, std::int64_t box_width,
                                                       std::int64_t box_height) noexcept;

// ---- row spans ---------------------------------------------------------------

// [any-thread] the divisions of row_span by |x-step| of each edge (1 for a
// step of 0), prepared once per triangle.
[[nodiscard]] std::array<DivisionReciprocal, 3> prepare_row_divisions(
    const std::array<EdgeFunction, 3>& edges) noexcept;

// [any-thread] the covered columns of one row, 0 <= first < end <= box_width,
// or nothing. test_values are the edges' values at the row's first column plus
// their biases.
[[nodiscard]] std::optional<RowSpan> row_span(const std::array<std::int64_t, 3>& x_steps,
                                              const std::array<std::int64_t, 3>& test_values, std::int64_t box_width,
                                              const std::array<DivisionReciprocal, 3>& reciprocals) noexcept;

// Boxes up to this wide have their rows' spans scanned pixel by pixel: the
// triangle's divisions would cost more than the scan.
inline constexpr std::int64_t kScannedSpanWidth = 4;

// [any-thread] row_span of a box at most kScannedSpanWidth wide, found by
// testing each column, without divisions. Every value the box's columns reach
// must fit in 64 bits, as a set-up's do.
[[nodiscard]] std::optional<RowSpan> scanned_row_span(const std::array<std::int64_t, 3>& x_steps,
                                                      const std::array<std::int64_t, 3>& test_values,
                                                      std::int64_t box_width) noexcept;

// ---- colour plane ------------------------------------------------------------

// [any-thread] the colours of `vertex_colors` interpolated over the box: base
// at the first pixel centre, steps as differences of the samples one column
// right and one row down. row_color and running_color start at the base.
[[nodiscard]] ColorGradient setup_color_gradient(const std::array<EdgeFunction, 3>& edges,
                                                 const std::array<ColorF, 3>& vertex_colors,
                                                 float inverse_doubled_area) noexcept;

}  // namespace raster
