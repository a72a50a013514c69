#pragma once
// A colour interpolated across a triangle, as four single-precision lanes in
// the frame's channel order (nominally 0..1, premultiplied).

#include <array>

namespace raster {

using ColorF = std::array<float, 4>;

// The colour plane of one triangle. The fillers advance `row_color` by
// `step_per_row` once per row and `running_color` by `step_per_column` once per
// pixel, always by single additions, never by multiplying a step.
struct ColorGradient {
    ColorF step_per_column{};
    ColorF step_per_row{};
    ColorF row_color{};
    ColorF running_color{};  // the colour of the next pixel to be written
};

}  // namespace raster
