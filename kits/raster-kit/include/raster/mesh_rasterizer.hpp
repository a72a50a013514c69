#pragma once
// Draws one prepared mesh into a pixel target, clipped to a rectangle: every
// triangle goes to the cheapest filler that draws it exactly, and pairs that
// form an axis-aligned rectangle to a rectangle filler.

#include "raster/pixel_surface.hpp"
#include "raster/prepared_mesh.hpp"
#include "raster/raster_triangle.hpp"
#include "raster/simd_level.hpp"
#include "raster/texture_store.hpp"
#include "raster/triangle_setup.hpp"

namespace raster {

struct MeshOptions {
    bool uniform_fast_paths = true;  // classify triangles and use the specialised fillers
    bool detect_quads = true;        // look for rectangle pairs
};

// [any-thread while no texture set or free runs] draws `mesh`, its positions
// moved by `offset`, into `target` inside `clip` (target pixels; a pixel the
// clip covers only in part is inside). Draws nothing for an empty mesh, an
// unknown texture or an empty clip; skips non-finite and zero-area triangles.
// `precision` is coarse for meshes more than 4096 pixels wide or tall; `level`
// must be one the processor supports. Only the target rows `rows` are
// written, with the bytes of a whole drawing. Throws ContractViolation on an
// index past the vertices, before reading it.
void rasterize_mesh(SimdLevel level, Precision precision, const TextureStore& textures, const PixelSurface& target,
                    const RectF& clip, const PreparedMesh& mesh, Vec2 offset, MeshOptions options, RowWindow rows = {});

}  // namespace raster
