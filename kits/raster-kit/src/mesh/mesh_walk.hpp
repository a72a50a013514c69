#pragma once
// The mesh walk as a template over the precision and a level's primitives,
// instantiated in each SIMD level's unit beside that level's fillers.
// Internal linkage, as for the pixel formulas.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "raster/filler_kernels.hpp"
#include "raster/prepared_mesh.hpp"
#include "raster/rect_fillers.hpp"
#include "raster/texture_store.hpp"

namespace raster::detail {
namespace {

// floor or ceil of a clip bound, clamped to 0..limit; NaN gives 0.
inline std::uint32_t clip_bound(float rounded, std::uint32_t limit) {
    if (!(rounded > 0.0f)) return 0;
    if (rounded >= static_cast<float>(limit)) return limit;
    return static_cast<std::uint32_t>(rounded);
}

inline const RasterVertex& vertex_at(const PreparedMesh& mesh, std::size_t index_position) {
    const std::uint32_t index = mesh.indices[index_position];
    raster_check(index < mesh.vertices.size(), "assertion failed: vertex index below the vertex count");
    return mesh.vertices[index];
}

inline std::array<RasterVertex, 3> triangle_at(const PreparedMesh& mesh, std::size_t i, Vec2 offset) {
    std::array<RasterVertex, 3> out{vertex_at(mesh, i), vertex_at(mesh, i + 1), vertex_at(mesh, i + 2)};
    for (auto& v : out) {
        v.x = v.x + offset.x;
        v.y = v.y + offset.y;
    }
    return out;
}

inline ColorF unit_color(std::uint32_t packed) {
    ColorF out{};
    for (int k = 0; k < 4; ++k) out[k] = static_cast<float>(channel(packed, k)) / 255.0f;
    return out;
}


template <Precision P, class Ops>
void rasterize_mesh_of(const TextureStore& textures, const PixelSurface& target, const RectF& clip,
                       const PreparedMesh& mesh, Vec2 offset, bool uniform_fast_paths, bool detect_quads,
                       RowWindow rows) {
    if (mesh.vertices.empty() || mesh.indices.empty()) return;
    const RasterTexture* texture = textures.find(mesh.texture);
    if (texture == nullptr) return;
    const ClipBox box{clip_bound(std::floor(clip.min_x), target.width), clip_bound(std::floor(clip.min_y), target.height),
                      clip_bound(std::ceil(clip.max_x), target.width), clip_bound(std::ceil(clip.max_y), target.height)};
    if (box.x1 <= box.x0 || box.y1 <= box.y0) return;

    const std::size_t count = mesh.indices.size();
    raster_check(count % 3 == 0, "assertion failed: index count a multiple of three");
    const bool windowed = rows.first > box.y0 || rows.end < box.y1;
    // Solid triangles mostly sample one texel (the atlas's white one): the
    // last sample is kept by its coordinates' bits.
    std::uint32_t sampled_u = 0;
    std::uint32_t sampled_v = 0;
    std::uint32_t sampled = 0;
    bool any_sampled = false;
    const auto texel_at = [&](float u, float v) {
        const auto bits_u = std::bit_cast<std::uint32_t>(u);
        const auto bits_v = std::bit_cast<std::uint32_t>(v);
        if (!any_sampled || bits_u != sampled_u || bits_v != sampled_v) {
            sampled = sample_texel(*texture, u, v);
            sampled_u = bits_u;
            sampled_v = bits_v;
            any_sampled = true;
        }
        return sampled;
    };
    // Copied for each triangle: cheaper than constructing one afresh.
    const RasterTriangle blank{};
    // Draws the triangle at index position i, or the rectangle it starts;
    // returns the indices it took.
    const auto draw_at = [&](std::size_t i) -> std::size_t {
        const auto v = triangle_at(mesh, i, offset);
        bool finite = true;
        for (const auto& p : v) finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
        if (!finite) return 3;
        const RectF bounds{std::min({v[0].x, v[1].x, v[2].x}), std::min({v[0].y, v[1].y, v[2].y}),
                           std::max({v[0].x, v[1].x, v[2].x}), std::max({v[0].y, v[1].y, v[2].y})};
        if (bounds.min_x >= bounds.max_x || bounds.min_y >= bounds.max_y) return 3;
        const bool uvs_uniform = v[1].u == v[0].u && v[1].v == v[0].v && v[2].u == v[0].u && v[2].v == v[0].v;
        const bool colors_uniform = v[1].rgba == v[0].rgba && v[2].rgba == v[0].rgba;
        const bool quad = uniform_fast_paths && colors_uniform && detect_quads && i + 6 <= count &&
                          is_axis_aligned_quad(bounds, v, triangle_at(mesh, i + 3, offset));
        // Nothing to draw in the window, but the pairing stays that of a
        // whole drawing: a rectangle takes two triangles.
        if (!may_touch_rows(bounds.min_y, bounds.max_y, rows)) return quad ? 6 : 3;
        RasterTriangle t = blank;
        for (int k = 0; k < 3; ++k) t.positions[k] = {v[k].x, v[k].y};
        if (!quad && windowed) {
            // A triangle whose box misses the window draws nothing there.
            const std::optional<BoxRows> box_rows = triangle_box_rows(t.positions, box, P);
            if (!box_rows || box_rows->end <= rows.first || box_rows->first >= rows.end) return 3;
        }
        t.clip = box;
        t.bounds = bounds;
        t.rows = rows;
        for (int k = 0; k < 3; ++k) {
            t.vertex_colors[k] = unit_color(v[k].rgba);
            t.uvs[k] = {v[k].u, v[k].v};
        }
        if (!uniform_fast_paths) {
            blend_triangle_textured_gradient_of<P, Ops>(target, t, *texture);
            return 3;
        }
        if (!uvs_uniform && !colors_uniform) {
            blend_triangle_textured_gradient_of<P, Ops>(target, t, *texture);
            return 3;
        }
        if (uvs_uniform) {
            t.texel = texel_at(v[0].u, v[0].v);
            t.texel_color = unit_color(t.texel);
        }
        if (!colors_uniform) {
            const bool opaque = (t.texel >> 24) == 255 && (v[0].rgba >> 24) == 255 && (v[1].rgba >> 24) == 255 &&
                                (v[2].rgba >> 24) == 255;
            if (opaque) {
                fill_triangle_gradient_of<P, Ops>(target, t);
            } else {
                blend_triangle_gradient_of<P, Ops>(target, t);
            }
            return 3;
        }
        t.uniform = v[0].rgba;
        t.uniform_color = t.vertex_colors[0];
        if (uvs_uniform) {
            t.combined = 0;
            for (int k = 0; k < 4; ++k) {
                t.combined |= unit_to_byte_of(t.texel_color[k] * t.uniform_color[k]) << (8 * k);
            }
        }
        const bool opaque = (t.combined >> 24) == 255;
        if (quad) {
            if (!uvs_uniform) {
                blend_rect_textured_of<Ops>(target, t, *texture);
            } else if (opaque) {
                fill_rect_solid_of<Ops>(target, t);
            } else {
                blend_rect_solid_of<Ops>(target, t);
            }
            return 6;
        }
        if (!uvs_uniform) {
            blend_triangle_textured_of<P, Ops>(target, t, *texture);
        } else if (opaque) {
            fill_triangle_solid_of<P, Ops>(target, t);
        } else {
            blend_triangle_solid_of<P, Ops>(target, t);
        }
        return 3;
    };
    if (!rows.listed) {
        for (std::size_t i = 0; i < count;) i += draw_at(i);
        return;
    }
    // Both triangles of a rectangle have its bounds, so one that may touch
    // the window is listed with its pair and drawn as in the whole walk; a
    // listed one that cannot touch draws nothing, whatever it pairs with.
    std::size_t taken = 0;
    for (const std::uint32_t i : rows.triangles) {
        if (i < taken) continue;  // the second triangle of a rectangle drawn
        raster_check(i % 3 == 0 && i < count, "assertion failed: listed triangle inside the mesh");
        taken = i + draw_at(i);
    }
}

}  // namespace
}  // namespace raster::detail
