// The AVX2 fillers and mesh walk: the shared templates compiled for this
// level over its blending members.

#include <algorithm>

#include "color/blend_levels.hpp"
#include "mesh/level_table.hpp"

namespace raster::detail {
namespace {

// Binds the AVX2 blending functions to the static member names that the filler templates call
// through their Ops parameter. Nothing is virtual, so each call is resolved when a template is
// instantiated.
struct Avx2Ops {
    static void blend_row(const std::uint32_t* source, std::uint32_t* destination, std::size_t count) noexcept {
        blend_row_avx2(source, destination, count);
    }
    static void blend_gradient_span(std::uint32_t tint, ColorGradient& gradient, std::uint32_t* pixels,
                                    std::size_t count) noexcept {
        blend_gradient_span_avx2(tint, gradient, pixels, count);
    }
    static void fill(std::uint32_t* pixels, std::size_t count, std::uint32_t color) noexcept {
        std::fill_n(pixels, count, color);
    }
};

}  // namespace

// constinit makes the compiler reject the table unless it is built at compile time, so no start-up
// code fills it and static initialisers in other units can read it at any point.
constinit const LevelKernels kAvx2Kernels = kernels_of<Avx2Ops>();

void rasterize_mesh_avx2(Precision precision, const TextureStore& textures, const PixelSurface& target,
                       const RectF& clip, const PreparedMesh& mesh, Vec2 offset, bool uniform_fast_paths,
                       bool detect_quads) {
    kAvx2Kernels.rasterize_mesh[static_cast<int>(precision)](textures, target, clip, mesh, offset,
                                                                   uniform_fast_paths, detect_quads);
}

}  // namespace raster::detail
