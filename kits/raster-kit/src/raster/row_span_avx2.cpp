// The AVX2 unit's copy of the row span; the fillers of this level join it.

#include "raster/row_span_formula.hpp"
#include "raster/row_span_levels.hpp"

namespace raster::detail {

RowSpan row_span_avx2(const std::int64_t* x_steps, const std::int64_t* test_values, std::int64_t box_width,
                      const DivisionReciprocal* reciprocals) noexcept {
    return span_of_row(x_steps, test_values, box_width, reciprocals);
}

}  // namespace raster::detail
