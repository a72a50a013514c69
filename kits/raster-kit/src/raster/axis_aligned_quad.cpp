#include <array>

#include "raster/rect_fillers.hpp"

namespace raster {

namespace {

// The corner code of a vertex on the box: 0 top-left, 1 top-right,
// 2 bottom-left, 3 bottom-right; -1 when it is off the corners or its texture
// coordinate or colour breaks the unrotated mapping.
int corner_of(const RasterVertex& p, const RectF& box, Vec2 uv_min, Vec2 uv_max, std::uint32_t color) {
    if ((p.x != box.min_x && p.x != box.max_x) || (p.y != box.min_y && p.y != box.max_y)) return -1;
    const bool right = p.x == box.max_x;
    const bool bottom = p.y == box.max_y;
    if (p.u != (right ? uv_max.x : uv_min.x) || p.v != (bottom ? uv_max.y : uv_min.y)) return -1;
    if (p.rgba != color) return -1;
    return (bottom ? 2 : 0) + (right ? 1 : 0);
}

}  // namespace

bool is_axis_aligned_quad(const RectF& box, const std::array<RasterVertex, 3>& first,
                          const std::array<RasterVertex, 3>& second) noexcept {
    Vec2 uv_min{first[0].u, first[0].v};
    Vec2 uv_max = uv_min;
    for (const auto& p : first) {
        uv_min = {p.u < uv_min.x ? p.u : uv_min.x, p.v < uv_min.y ? p.v : uv_min.y};
        uv_max = {p.u > uv_max.x ? p.u : uv_max.x, p.v > uv_max.y ? p.v : uv_max.y};
    }
    std::array<unsigned, 2> sets{};
    for (int t = 0; t < 2; ++t) {
        for (const auto& p : t == 0 ? first : second) {
            const int code = corner_of(p, box, uv_min, uv_max, first[0].rgba);
            if (code < 0) return false;
            sets[t] |= 1u << code;
        }
        if (__builtin_popcount(sets[t]) != 3) return false;
    }
    const unsigned shared = sets[0] & sets[1];
    return (sets[0] | sets[1]) == 0b1111u && (shared == 0b1001u || shared == 0b0110u);
}

}  // namespace raster
