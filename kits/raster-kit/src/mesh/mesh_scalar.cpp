// The scalar fillers and mesh walk: the reference every level matches.

#include <algorithm>

#include "color/blend_levels.hpp"
#include "mesh/level_table.hpp"

namespace raster::detail {
namespace {

struct ScalarOps {
    static void blend_row(const std::uint32_t* source, std::uint32_t* destination, std::size_t count) noexcept {
        blend_row_scalar(source, destination, count);
    }
    static void blend_gradient_span(std::uint32_t tint, ColorGradient& gradient, std::uint32_t* pixels,
                                    std::size_t count) noexcept {
        blend_gradient_span_scalar(tint, gradient, pixels, count);
    }
    static void fill(std::uint32_t* pixels, std::size_t count, std::uint32_t color) noexcept {
        std::fill_n(pixels, count, color);
    }
};

}  // namespace

constinit const LevelKernels kScalarKernels = kernels_of<ScalarOps>();

}  // namespace raster::detail
