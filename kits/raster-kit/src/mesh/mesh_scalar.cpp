// The scalar fillers and mesh walk: the reference every level matches.

#include "mesh/level_table.hpp"

namespace raster::detail {

constinit const LevelKernels kScalarKernels =
    kernels_of<LevelOps<blend_row_scalar, blend_gradient_span_scalar>>();

}  // namespace raster::detail
