// The SSE4.1 fillers and mesh walk: the shared templates compiled for this
// level over its blending members.

#include "mesh/level_table.hpp"

namespace raster::detail {

constinit const LevelKernels kSse41Kernels = kernels_of<LevelOps<blend_row_sse41, blend_gradient_span_sse41>>();

void rasterize_mesh_sse41(Precision precision, const TextureStore& textures, const PixelSurface& target,
                          const RectF& clip, const PreparedMesh& mesh, Vec2 offset, bool uniform_fast_paths,
                          bool detect_quads, RowWindow rows) {
    kSse41Kernels.rasterize_mesh[static_cast<int>(precision)](textures, target, clip, mesh, offset, uniform_fast_paths,
                                                              detect_quads, rows);
}

}  // namespace raster::detail
