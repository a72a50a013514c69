#pragma once
// row_span as compiled into the unit of each SIMD level, where the fillers of
// that level inline it. All members give the same spans.

#include <cstdint>

#include "raster/triangle_setup.hpp"

namespace raster::detail {

RowSpan row_span_sse41(const std::int64_t* x_steps, const std::int64_t* test_values, std::int64_t box_width,
                       const DivisionReciprocal* reciprocals) noexcept;
RowSpan row_span_avx2(const std::int64_t* x_steps, const std::int64_t* test_values, std::int64_t box_width,
                      const DivisionReciprocal* reciprocals) noexcept;

}  // namespace raster::detail
