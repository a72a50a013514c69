#pragma once
// Every filler and the mesh walk of one SIMD level, as compiled in that
// level's unit. Call a vector level's entries only on a processor that has it.

#include <array>
#include <cstddef>
#include <cstdint>

#include "raster/pixel_surface.hpp"
#include "raster/prepared_mesh.hpp"
#include "raster/raster_texture.hpp"
#include "raster/raster_triangle.hpp"
#include "raster/texture_store.hpp"

namespace raster::detail {

using TriangleFiller = void (*)(const PixelSurface&, const RasterTriangle&);
using TexturedFiller = void (*)(const PixelSurface&, const RasterTriangle&, const RasterTexture&);
using MeshDriver = void (*)(const TextureStore&, const PixelSurface&, const RectF&, const PreparedMesh&, Vec2, bool,
                            bool, RowWindow);

// Per-precision entries are indexed by Precision.
struct LevelKernels {
    std::array<TexturedFiller, 2> blend_triangle_textured_gradient;
    std::array<TexturedFiller, 2> blend_triangle_textured;
    std::array<TriangleFiller, 2> fill_triangle_gradient;
    std::array<TriangleFiller, 2> blend_triangle_gradient;
    std::array<TriangleFiller, 2> fill_triangle_solid;
    std::array<TriangleFiller, 2> blend_triangle_solid;
    TriangleFiller fill_rect_solid;
    TriangleFiller blend_rect_solid;
    TexturedFiller blend_rect_textured;
    void (*blend_tinted_row)(const std::uint32_t* texels, std::uint32_t color, std::uint32_t* pixels,
                             std::size_t count);
    std::array<MeshDriver, 2> rasterize_mesh;
};

extern const LevelKernels kScalarKernels;
extern const LevelKernels kSse41Kernels;
extern const LevelKernels kAvx2Kernels;

// The level drivers, fine and coarse (the kernel tables hold the same).
void rasterize_mesh_sse41(Precision precision, const TextureStore& textures, const PixelSurface& target,
                          const RectF& clip, const PreparedMesh& mesh, Vec2 offset, bool uniform_fast_paths,
                          bool detect_quads, RowWindow rows);
void rasterize_mesh_avx2(Precision precision, const TextureStore& textures, const PixelSurface& target,
                         const RectF& clip, const PreparedMesh& mesh, Vec2 offset, bool uniform_fast_paths,
                         bool detect_quads, RowWindow rows);

}  // namespace raster::detail
