#pragma once
// The kernel table of the level whose unit includes this, built from that
// level's blending members. Included once per level unit; internal linkage.

#include <algorithm>

#include "color/blend_levels.hpp"
#include "mesh/level_kernels.hpp"
#include "mesh/mesh_walk.hpp"

namespace raster::detail {
namespace {

// The primitives the filler templates take, from a level's members. Solid
// fills are plain stores of one colour at every level.
template <auto BlendRow, auto BlendGradientSpan>
struct LevelOps {
    static void blend_row(const std::uint32_t* source, std::uint32_t* destination, std::size_t count) noexcept {
        BlendRow(source, destination, count);
    }
    static void blend_gradient_span(std::uint32_t tint, ColorGradient& gradient, std::uint32_t* pixels,
                                    std::size_t count) noexcept {
        BlendGradientSpan(tint, gradient, pixels, count);
    }
    static void fill(std::uint32_t* pixels, std::size_t count, std::uint32_t color) noexcept {
        std::fill_n(pixels, count, color);
    }
};

template <class Ops>
void blend_tinted_row_of(const std::uint32_t* texels, std::uint32_t color, std::uint32_t* pixels, std::size_t count) {
    blend_tinted_run<Ops>(texels, color, pixels, count);
}

template <class Ops>
constexpr LevelKernels kernels_of() {
    constexpr Precision F = Precision::fine;
    constexpr Precision C = Precision::coarse;
    return {
        .blend_triangle_textured_gradient = {blend_triangle_textured_gradient_of<F, Ops>,
                                             blend_triangle_textured_gradient_of<C, Ops>},
        .blend_triangle_textured = {blend_triangle_textured_of<F, Ops>, blend_triangle_textured_of<C, Ops>},
        .fill_triangle_gradient = {fill_triangle_gradient_of<F, Ops>, fill_triangle_gradient_of<C, Ops>},
        .blend_triangle_gradient = {blend_triangle_gradient_of<F, Ops>, blend_triangle_gradient_of<C, Ops>},
        .fill_triangle_solid = {fill_triangle_solid_of<F, Ops>, fill_triangle_solid_of<C, Ops>},
        .blend_triangle_solid = {blend_triangle_solid_of<F, Ops>, blend_triangle_solid_of<C, Ops>},
        .fill_rect_solid = fill_rect_solid_of<Ops>,
        .blend_rect_solid = blend_rect_solid_of<Ops>,
        .blend_rect_textured = blend_rect_textured_of<Ops>,
        .blend_tinted_row = blend_tinted_row_of<Ops>,
        .rasterize_mesh = {rasterize_mesh_of<F, Ops>, rasterize_mesh_of<C, Ops>},
    };
}

}  // namespace
}  // namespace raster::detail
