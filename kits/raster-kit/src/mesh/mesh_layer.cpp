// The per-primitive step of a frame pass: prepare, key, look up, and on a
// miss rasterise a layer and list its tiles.
//
// Sections: preparation; identity; the layer; the step.

#include "raster/mesh_layer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "raster/contract.hpp"
#include "raster/pixel_arithmetic.hpp"

namespace raster {

namespace {

// A float to an unsigned integer: truncated, negative and NaN give 0, too
// large saturates.
std::uint64_t saturating_u64(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

bool finite(RectF r) {
    return std::isfinite(r.min_x) && std::isfinite(r.min_y) && std::isfinite(r.max_x) && std::isfinite(r.max_y);
}

}  // namespace

// ---- preparation ---------------------------------------------------------------

PreparedMeshBounds prepare_mesh(const Mesh& mesh, bool swap_red_blue, float pixels_per_point) {
    const float big = std::numeric_limits<float>::max();
    PreparedMeshBounds out{PreparedMesh{mesh}, RectF{big, big, -big, -big}};
    RectF& box = out.bounds;
    for (RasterVertex& v : out.mesh.vertices) {
        v.x *= pixels_per_point;
        v.y *= pixels_per_point;
        if (swap_red_blue) v.rgba = exchange_red_blue(v.rgba);
        // fmin and fmax take the other operand when one is NaN.
        box.min_x = std::fmin(box.min_x, v.x);
        box.min_y = std::fmin(box.min_y, v.y);
        box.max_x = std::fmax(box.max_x, v.x);
        box.max_y = std::fmax(box.max_y, v.y);
    }
    std::vector<std::uint32_t>& indices = out.mesh.indices;
    const std::vector<RasterVertex>& vertices = out.mesh.vertices;
    raster_check(indices.size() % 3 == 0, "assertion failed: index count % 3 == 0");
    for (std::size_t i = 0; i < indices.size(); i += 3) {
        for (std::size_t k = 0; k < 3; ++k) {
            raster_check(indices[i + k] < vertices.size(), "assertion failed: index < vertex count");
        }
        const RasterVertex& a = vertices[indices[i]];
        const RasterVertex& b = vertices[indices[i + 1]];
        const RasterVertex& c = vertices[indices[i + 2]];
        if ((c.x - a.x) * (b.y - a.y) > (c.y - a.y) * (b.x - a.x)) std::swap(indices[i + 1], indices[i + 2]);
    }
    return out;
}

// ---- identity ------------------------------------------------------------------

namespace {

// FNV-1a over 32-bit words, each word mixed first.
class IdentityHash {
public:
    void add(std::uint32_t w) {
        w ^= w >> 16;
        w *= 0x7feb352du;
        w ^= w >> 15;
        w *= 0x846ca68bu;
        w ^= w >> 16;
        h_ = (h_ ^ w) * 16777619u;
    }
    void add(float f) { add(std::bit_cast<std::uint32_t>(f)); }
    void add(std::uint64_t v) {
        add(static_cast<std::uint32_t>(v));
        add(static_cast<std::uint32_t>(v >> 32));
    }
    [[nodiscard]] std::uint32_t value() const { return h_; }

private:
    std::uint32_t h_ = 0x811c9dc5u;
};

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

bool same_vertex(const RasterVertex& a, const RasterVertex& b) {
    return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.u, b.u) && same_bits(a.v, b.v) &&
           a.rgba == b.rgba;
}

bool same_rect(const RectF& a, const RectF& b) {
    return same_bits(a.min_x, b.min_x) && same_bits(a.min_y, b.min_y) && same_bits(a.max_x, b.max_x) &&
           same_bits(a.max_y, b.max_y);
}

}  // namespace

LayerKey layer_key(PreparedMesh mesh, RectF rect, std::uint64_t index, const TextureStore& textures) {
    const std::uint64_t generation = textures.generation(mesh.texture);
    LayerKey key{std::move(mesh), rect, index, generation, 0};
    IdentityHash h;
    for (float f : {rect.min_x, rect.min_y, rect.max_x, rect.max_y}) h.add(f);
    h.add(index);
    h.add(static_cast<std::uint32_t>(key.mesh.texture.kind == TextureKind::user ? 1 : 0));
    h.add(key.mesh.texture.number);
    h.add(key.generation);
    for (std::uint32_t i : key.mesh.indices) {
        const RasterVertex& v = key.mesh.vertices[i];
        h.add(v.x);
        h.add(v.y);
        h.add(v.u);
        h.add(v.v);
        h.add(v.rgba);
    }
    h.add(static_cast<std::uint32_t>(key.mesh.indices.size()));
    key.hash = h.value();
    return key;
}

bool layer_key_eq(const LayerKey& a, const LayerKey& b) noexcept {
    return a.index == b.index && a.generation == b.generation && same_rect(a.rect, b.rect) &&
           a.mesh.texture == b.mesh.texture && a.mesh.indices == b.mesh.indices &&
           std::ranges::equal(a.mesh.vertices, b.mesh.vertices, same_vertex);
}

// ---- the layer -----------------------------------------------------------------

MeshLayer new_layer(std::uint64_t x, std::uint64_t y, std::uint64_t width, std::uint64_t height,
                    std::uint64_t order) {
    MeshLayer layer;
    layer.pixels.assign(width * height, 0);
    layer.tiles.reserve(64);
    layer.x = x;
    layer.y = y;
    layer.width = width;
    layer.height = height;
    layer.order = order;
    layer.seen = true;
    layer.fresh = true;
    return layer;
}

void list_layer_tiles(MeshLayer& layer, TileGrid grid) {
    const std::uint64_t x_end = layer.x + layer.width;
    const std::uint64_t y_end = layer.y + layer.height;
    const std::uint64_t first_column = std::min<std::uint64_t>(layer.x / kTileSize, grid.across);
    const std::uint64_t end_column = std::min<std::uint64_t>((x_end + kTileSize - 1) / kTileSize, grid.across);
    const std::uint64_t end_row = std::min<std::uint64_t>((y_end + kTileSize - 1) / kTileSize, grid.down);
    for (std::uint64_t row = layer.y / kTileSize; row < end_row; ++row) {
        const std::uint64_t top = std::max(row * kTileSize, layer.y);
        const std::uint64_t bottom = std::min(row * kTileSize + kTileSize, y_end);
        for (std::uint64_t column = first_column; column < end_column; ++column) {
            const std::uint64_t left = std::max(column * kTileSize, layer.x);
            const std::uint64_t right = std::min(column * kTileSize + kTileSize, x_end);
            bool drawn = false;
            for (std::uint64_t y = top; y < bottom && !drawn; ++y) {
                const std::uint32_t* row_pixels = layer.pixels.data() + (y - layer.y) * layer.width;
                drawn = std::any_of(row_pixels + (left - layer.x), row_pixels + (right - layer.x),
                                    [](std::uint32_t p) { return p != 0; });
            }
            if (drawn) {
                layer.tiles.push_back({static_cast<std::uint16_t>(column), static_cast<std::uint16_t>(row)});
            }
        }
    }
}

// ---- the step ------------------------------------------------------------------

LayerOutcome build_layer(const LayerFrameContext& frame, std::uint64_t index, const ClippedPrimitive& primitive) {
    const Mesh* mesh = std::get_if<Mesh>(&primitive.primitive);
    if (mesh == nullptr || mesh->vertices.empty() || mesh->indices.empty()) return LayerSkipped{};

    const float ppp = frame.pixels_per_point;
    const RectF clip{primitive.clip_rect.min_x * ppp, primitive.clip_rect.min_y * ppp,
                     primitive.clip_rect.max_x * ppp, primitive.clip_rect.max_y * ppp};
    if (!(clip.min_x < clip.max_x && clip.min_y < clip.max_y)) return LayerSkipped{};

    PreparedMeshBounds prepared = prepare_mesh(*mesh, frame.swap_red_blue, ppp);
    const RectF& box = prepared.bounds;
    const RectF rect{std::fmax(0.0f, std::fmax(std::floor(clip.min_x), box.min_x)),
                     std::fmax(0.0f, std::fmax(std::floor(clip.min_y), box.min_y)),
                     std::fmin(frame.width, std::fmin(std::ceil(clip.max_x), box.max_x)),
                     std::fmin(frame.height, std::fmin(std::ceil(clip.max_y), box.max_y))};
    if (!finite(rect) || !(rect.min_y < rect.max_y) || !(rect.min_x < rect.max_x)) return LayerSkipped{};

    LayerKey key = layer_key(std::move(prepared.mesh), rect, index, *frame.textures);
    if (frame.cache->contains(key)) {
        return LayerHit{std::move(key), index, saturating_u64(rect.min_x), saturating_u64(rect.min_y)};
    }

    const std::uint64_t x0 = saturating_u64(rect.min_x);
    const std::uint64_t y0 = saturating_u64(rect.min_y);
    const std::uint64_t w = saturating_u64(std::ceil(rect.max_x)) - x0;
    const std::uint64_t h = saturating_u64(std::ceil(rect.max_y)) - y0;
    if (w == 0 || h == 0 || w > kMaxLayerSide || h > kMaxLayerSide) return LayerSkipped{};

    const float box_width = box.max_x - box.min_x;
    const float box_height = box.max_y - box.min_y;
    const bool coarse = w > kFinePrecisionLimit || h > kFinePrecisionLimit || !std::isfinite(box_width) ||
                        !std::isfinite(box_height) || box_width > kFinePrecisionLimit ||
                        box_height > kFinePrecisionLimit;

    MeshLayer layer = new_layer(x0, y0, w, h, index);
    const float floor_x = std::floor(rect.min_x);
    const float floor_y = std::floor(rect.min_y);
    const RectF layer_clip{rect.min_x - floor_x, rect.min_y - floor_y, rect.max_x - floor_x, rect.max_y - floor_y};
    const PixelSurface target =
        surface_view(layer.pixels, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    rasterize_mesh(frame.level, coarse ? Precision::coarse : Precision::fine, *frame.textures, target, layer_clip,
                   key.mesh, Vec2{-floor_x, -floor_y}, frame.options);
    list_layer_tiles(layer, frame.grid);
    return NewLayer{std::move(key), std::move(layer)};
}

}  // namespace raster
