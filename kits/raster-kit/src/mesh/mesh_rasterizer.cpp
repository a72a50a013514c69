// The public fillers and the mesh rasteriser: each picks the kernel table of
// its level.

#include "raster/mesh_rasterizer.hpp"

#include "mesh/level_kernels.hpp"
#include "raster/contract.hpp"
#include "raster/rect_fillers.hpp"
#include "raster/triangle_fillers.hpp"

namespace raster {

namespace {

// Maps a level to its table of function pointers. The scalar case and a value outside the
// enumerators both leave the switch and get the scalar table. Nothing here asks whether the
// processor supports the level, so the caller must have settled that before passing it.
const detail::LevelKernels& kernels(SimdLevel level) {
    switch (level) {
    case SimdLevel::sse41: return detail::kSse41Kernels;
    case SimdLevel::avx2: return detail::kAvx2Kernels;
    case SimdLevel::scalar: break;
    }
    return detail::kScalarKernels;
}

// The enumerator's value is the position in a table's per-precision arrays, so reordering
// Precision must go together with the order in which the tables are filled.
int index_of(Precision precision) { return static_cast<int>(precision); }

}  // namespace

void blend_triangle_textured_gradient(SimdLevel level, Precision precision, const PixelSurface& target,
                                      const RasterTriangle& triangle, const RasterTexture& texture) {
    kernels(level).blend_triangle_textured_gradient[index_of(precision)](target, triangle, texture);
}

void blend_triangle_textured(SimdLevel level, Precision precision, const PixelSurface& target,
                             const RasterTriangle& triangle, const RasterTexture& texture) {
    kernels(level).blend_triangle_textured[index_of(precision)](target, triangle, texture);
}

// Stores the result without reading the target, so it suits only opaque input. The mesh walk tests
// the alpha of the texel and of all three vertex colours before it picks this filler.
void fill_triangle_gradient(SimdLevel level, Precision precision, const PixelSurface& target,
                            const RasterTriangle& triangle) {
    kernels(level).fill_triangle_gradient[index_of(precision)](target, triangle);
}

void blend_triangle_gradient(SimdLevel level, Precision precision, const PixelSurface& target,
                             const RasterTriangle& triangle) {
    kernels(level).blend_triangle_gradient[index_of(precision)](target, triangle);
}

void fill_triangle_solid(SimdLevel level, Precision precision, const PixelSurface& target,
                         const RasterTriangle& triangle) {
    kernels(level).fill_triangle_solid[index_of(precision)](target, triangle);
}

void blend_triangle_solid(SimdLevel level, Precision precision, const PixelSurface& target,
                          const RasterTriangle& triangle) {
    kernels(level).blend_triangle_solid[index_of(precision)](target, triangle);
}

// Rectangles take no precision: their pixels come from rounding the triangle's bounds, not from
// the edge set-up that precision selects.
void fill_rect_solid(SimdLevel level, const PixelSurface& target, const RasterTriangle& triangle) {
    kernels(level).fill_rect_solid(target, triangle);
}

void blend_rect_solid(SimdLevel level, const PixelSurface& target, const RasterTriangle& triangle) {
    kernels(level).blend_rect_solid(target, triangle);
}

// The table entry takes the triangle before the texture, the reverse of this signature.
void blend_rect_textured(SimdLevel level, const PixelSurface& target, const RasterTexture& texture,
                         const RasterTriangle& triangle) {
    kernels(level).blend_rect_textured(target, triangle, texture);
}

void blend_tinted_row(SimdLevel level, std::span<const std::uint32_t> texels, std::uint32_t color,
                      std::span<std::uint32_t> pixels) {
    // The kernel gets two bare pointers and a single count, taken from the pixels, so a shorter
    // texel row would be read past its end.
    raster_check(texels.size() == pixels.size(), "assertion failed: texel and pixel rows of one length");
    kernels(level).blend_tinted_row(texels.data(), color, pixels.data(), pixels.size());
}

void rasterize_mesh(SimdLevel level, Precision precision, const TextureStore& textures, const PixelSurface& target,
                    const RectF& clip, const PreparedMesh& mesh, Vec2 offset, MeshOptions options, RowWindow rows) {
    // A SIMD level enters through a function of its own; the SSE4.1 one picks the entry of its
    // table by precision, as the line after this switch does for scalar.
    switch (level) {
    case SimdLevel::sse41:
        detail::rasterize_mesh_sse41(precision, textures, target, clip, mesh, offset, options.uniform_fast_paths,
                                     options.detect_quads, rows);
        return;
    case SimdLevel::avx2:
        detail::rasterize_mesh_avx2(precision, textures, target, clip, mesh, offset, options.uniform_fast_paths,
                                    options.detect_quads, rows);
        return;
    case SimdLevel::scalar: break;
    }
    kernels(level).rasterize_mesh[index_of(precision)](textures, target, clip, mesh, offset, options.uniform_fast_paths,
                                                       options.detect_quads, rows);
}

}  // namespace raster
