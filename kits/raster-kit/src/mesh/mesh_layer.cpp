// The per-primitive step of a frame pass: prepare, key, look up, and on a
// miss rasterise a layer and list its tiles.
//
// Sections: preparation; identity; the layer; the step; reuse without
// preparing.

#include "raster/mesh_layer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "raster/contract.hpp"
#include "raster/float_extremes.hpp"
#include "raster/pixel_arithmetic.hpp"

namespace raster {

namespace {

// A float to an unsigned integer: truncated, negative and NaN give 0, too
// large saturates.
std::uint64_t saturating_u64(float v) {
    if (!(v > 0.0f)) return 0;
    // The bound is 2 to the 64th; casting a float at or above it would be undefined behaviour.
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
    // Works on a copy, so the caller's mesh keeps its units, colours and winding. The box starts
    // inverted; if every coordinate is NaN it stays so, and prepare_primitive then drops the
    // primitive for its empty rectangle.
    PreparedMeshBounds out{PreparedMesh{mesh}, RectF{big, big, -big, -big}};
    RectF& box = out.bounds;
    for (RasterVertex& v : out.mesh.vertices) {
        v.x *= pixels_per_point;
        v.y *= pixels_per_point;
        if (swap_red_blue) v.rgba = exchange_red_blue(v.rgba);
        // fmin and fmax take the other operand when one is NaN.
        box.min_x = least_of(box.min_x, v.x);
        box.min_y = least_of(box.min_y, v.y);
        box.max_x = greatest_of(box.max_x, v.x);
        box.max_y = greatest_of(box.max_y, v.y);
    }
    std::vector<std::uint32_t>& indices = out.mesh.indices;
    const std::vector<RasterVertex>& vertices = out.mesh.vertices;
    // These checks come before any vertex is read through an index. Later steps such as
    // layer_key_hash index the vertices with no check of their own.
    raster_check(indices.size() % 3 == 0, "assertion failed: index count % 3 == 0");
    for (std::size_t i = 0; i < indices.size(); i += 3) {
        for (std::size_t k = 0; k < 3; ++k) {
            raster_check(indices[i + k] < vertices.size(), "assertion failed: index < vertex count");
        }
        const RasterVertex& a = vertices[indices[i]];
        const RasterVertex& b = vertices[indices[i + 1]];
        const RasterVertex& c = vertices[indices[i + 2]];
        // Gives all triangles with area the same winding by swapping the last two corners where
        // needed: a (0,0), b (0,1), c (1,0) compares 1 > 0 and becomes a, c, b. Zero area or NaN
        // compares false and leaves the order alone.
        if ((c.x - a.x) * (b.y - a.y) > (c.y - a.y) * (b.x - a.x)) std::swap(indices[i + 1], indices[i + 2]);
    }
    return out;
}

// ---- identity ------------------------------------------------------------------

namespace {

// FNV-1a over 32-bit words, each word mixed first.
class IdentityHash {
public:
    // Each xor-shift and each odd multiplication is reversible, so different words stay different
    // until they are folded into h_. Unsigned overflow wraps by definition.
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

// Unlike ==, this tells 0.0 from -0.0 and finds a NaN equal to one with the same bits, so a key
// that holds NaN still matches itself.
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

LayerKey unhashed_layer_key(PreparedMesh mesh, RectF rect, std::uint64_t index, const TextureStore& textures) {
    // Read before the return moves mesh away. It is part of the key, so the same mesh under
    // another texture generation gives a different key. The hash stays 0 until the caller fills it
    // in, as layer_key does.
    const std::uint64_t generation = textures.generation(mesh.texture);
    return LayerKey{std::move(mesh), rect, index, generation, 0};
}

LayerKey layer_key(PreparedMesh mesh, RectF rect, std::uint64_t index, const TextureStore& textures) {
    LayerKey key = unhashed_layer_key(std::move(mesh), rect, index, textures);
    key.hash = layer_key_hash(key);
    return key;
}

std::uint32_t layer_key_hash(const LayerKey& key) noexcept {
    // Keys equal under layer_key_eq get equal hashes, since only fields compared there are read.
    // Vertices are reached through the indices, whose values are not hashed: meshes that differ in
    // numbering alone can share a hash, and layer_key_eq tells them apart.
    const RectF& rect = key.rect;
    IdentityHash h;
    for (float f : {rect.min_x, rect.min_y, rect.max_x, rect.max_y}) h.add(f);
    h.add(key.index);
    h.add(static_cast<std::uint32_t>(key.mesh.texture.kind == TextureKind::user ? 1 : 0));
    h.add(key.mesh.texture.number);
    h.add(key.generation);
    // Four lanes, each index position to one of them in turn, so that the
    // mixing of long meshes overlaps instead of waiting word after word.
    // Lanes indexed by constants only, so that they stay in registers.
    std::array<IdentityHash, 4> lanes;
    const std::vector<std::uint32_t>& indices = key.mesh.indices;
    const auto add_vertex = [&](IdentityHash& lane, std::size_t p) {
        const RasterVertex& v = key.mesh.vertices[indices[p]];
        lane.add(v.x);
        lane.add(v.y);
        lane.add(v.u);
        lane.add(v.v);
        lane.add(v.rgba);
    };
    std::size_t p = 0;
    for (; p + 4 <= indices.size(); p += 4) {
        add_vertex(lanes[0], p);
        add_vertex(lanes[1], p + 1);
        add_vertex(lanes[2], p + 2);
        add_vertex(lanes[3], p + 3);
    }
    // At most three positions are left. With six indices, positions 0 to 3 went to lanes 0 to 3,
    // and 4 and 5 now go to lanes 0 and 1.
    if (p < indices.size()) add_vertex(lanes[0], p);
    if (p + 1 < indices.size()) add_vertex(lanes[1], p + 1);
    if (p + 2 < indices.size()) add_vertex(lanes[2], p + 2);
    for (const IdentityHash& lane : lanes) h.add(lane.value());
    h.add(static_cast<std::uint32_t>(key.mesh.indices.size()));
    return h.value();
}

bool layer_key_eq(const LayerKey& a, const LayerKey& b) noexcept {
    // The numbers and the rectangle come before the long vectors, so a mismatch there ends the
    // comparison early. The hash itself is not compared.
    return a.index == b.index && a.generation == b.generation && same_rect(a.rect, b.rect) &&
           a.mesh.texture == b.mesh.texture && a.mesh.indices == b.mesh.indices &&
           std::ranges::equal(a.mesh.vertices, b.mesh.vertices, same_vertex);
}

// ---- the layer -----------------------------------------------------------------

MeshLayer new_layer(std::uint64_t x, std::uint64_t y, std::uint64_t width, std::uint64_t height,
                    std::uint64_t order) {
    MeshLayer layer;
    // Pixels start at zero, which mark_drawn_tiles reads as not drawn. The product relies on
    // bounded sides, which plan_layer ensures through kMaxLayerSide.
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

TileColumns layer_tile_columns(const MeshLayer& layer, TileGrid grid) noexcept {
    // A half-open range, rounded outward and cut to the grid: x = kTileSize - 1 with width 2 gives
    // {0, 2} if the grid has two columns or more. A layer right of the grid gives an empty range.
    // The end is never below first, so callers may subtract them.
    const std::uint64_t x_end = layer.x + layer.width;
    const std::uint64_t first = std::min<std::uint64_t>(layer.x / kTileSize, grid.across);
    const std::uint64_t end = std::min<std::uint64_t>((x_end + kTileSize - 1) / kTileSize, grid.across);
    return {first, std::max(first, end)};
}

void mark_drawn_tiles(const MeshLayer& layer, TileColumns columns, std::uint64_t top, std::uint64_t bottom,
                      std::span<std::uint8_t> drawn) {
    // The rows top to bottom are in frame coordinates and must lie within the layer, because
    // layer.y is subtracted from them unsigned.
    const std::uint64_t x_end = layer.x + layer.width;
    for (std::uint64_t column = columns.first; column < columns.end; ++column) {
        std::uint8_t& mark = drawn[column - columns.first];
        // Marks are set here and never cleared, so the rows of one tile row may come in several
        // calls, but the caller must clear the marks before the next tile row.
        if (mark != 0) continue;
        const std::uint64_t left = std::max(column * kTileSize, layer.x);
        const std::uint64_t right = std::min(column * kTileSize + kTileSize, x_end);
        for (std::uint64_t y = top; y < bottom && mark == 0; ++y) {
            const std::uint32_t* row_pixels = layer.pixels.data() + (y - layer.y) * layer.width;
            // Any nonzero word counts: a pixel with alpha 0 and some colour still adds to what is
            // below it, so its tile is kept.
            mark = std::any_of(row_pixels + (left - layer.x), row_pixels + (right - layer.x),
                               [](std::uint32_t p) { return p != 0; })
                       ? 1
                       : 0;
        }
    }
}

void list_layer_tiles(MeshLayer& layer, TileGrid grid) {
    const TileColumns columns = layer_tile_columns(layer, grid);
    const std::uint64_t y_end = layer.y + layer.height;
    const std::uint64_t end_row = std::min<std::uint64_t>((y_end + kTileSize - 1) / kTileSize, grid.down);
    std::vector<std::uint8_t> drawn(columns.end - columns.first);
    // A layer that starts below the grid has its first row at or past end_row, so nothing is
    // listed.
    for (std::uint64_t row = layer.y / kTileSize; row < end_row; ++row) {
        std::ranges::fill(drawn, 0);
        mark_drawn_tiles(layer, columns, std::max(row * kTileSize, layer.y),
                         std::min(row * kTileSize + kTileSize, y_end), drawn);
        for (std::uint64_t column = columns.first; column < columns.end; ++column) {
            if (drawn[column - columns.first] != 0) {
                layer.tiles.push_back({static_cast<std::uint16_t>(column), static_cast<std::uint16_t>(row)});
            }
        }
    }
}

// ---- the step ------------------------------------------------------------------

std::optional<PreparedPrimitive> prepare_primitive(const LayerFrameContext& frame, const ClippedPrimitive& primitive) {
    // A paint callback gives null here and never makes a layer.
    const Mesh* mesh = std::get_if<Mesh>(&primitive.primitive);
    if (mesh == nullptr || mesh->vertices.empty() || mesh->indices.empty()) return std::nullopt;

    const float ppp = frame.pixels_per_point;
    const RectF clip{primitive.clip_rect.min_x * ppp, primitive.clip_rect.min_y * ppp,
                     primitive.clip_rect.max_x * ppp, primitive.clip_rect.max_y * ppp};
    // Negated so that a NaN edge is rejected along with an empty clip.
    if (!(clip.min_x < clip.max_x && clip.min_y < clip.max_y)) return std::nullopt;

    PreparedPrimitive out{prepare_mesh(*mesh, frame.swap_red_blue, ppp), {}};
    const RectF& box = out.prepared.bounds;
    // The clip is widened to whole pixels while the mesh box keeps its fractions: a clip from 10.6
    // and a box from 12.25 give min_x = 12.25. The outer fmax and fmin cut the result to the
    // frame.
    out.rect = RectF{std::fmax(0.0f, std::fmax(std::floor(clip.min_x), box.min_x)),
                     std::fmax(0.0f, std::fmax(std::floor(clip.min_y), box.min_y)),
                     std::fmin(frame.width, std::fmin(std::ceil(clip.max_x), box.max_x)),
                     std::fmin(frame.height, std::fmin(std::ceil(clip.max_y), box.max_y))};
    const RectF& rect = out.rect;
    if (!finite(rect) || !(rect.min_y < rect.max_y) || !(rect.min_x < rect.max_x)) return std::nullopt;
    return out;
}

std::optional<LayerPlan> plan_layer(const PreparedPrimitive& primitive) {
    const RectF& rect = primitive.rect;
    const RectF& box = primitive.prepared.bounds;
    LayerPlan plan;
    plan.x = saturating_u64(rect.min_x);
    plan.y = saturating_u64(rect.min_y);
    // The start is truncated and the end rounded up: 12.25 to 20.5 gives x = 12 and width 21 - 12
    // = 9.
    plan.width = saturating_u64(std::ceil(rect.max_x)) - plan.x;
    plan.height = saturating_u64(std::ceil(rect.max_y)) - plan.y;
    if (plan.width == 0 || plan.height == 0 || plan.width > kMaxLayerSide || plan.height > kMaxLayerSide) {
        return std::nullopt;
    }
    // The whole mesh box counts, not just its visible part, so a small layer cut from a huge mesh
    // is still coarse. The finite tests are needed because inf - inf is NaN, which no > test would
    // catch.
    const float box_width = box.max_x - box.min_x;
    const float box_height = box.max_y - box.min_y;
    const bool coarse = plan.width > kFinePrecisionLimit || plan.height > kFinePrecisionLimit ||
                        !std::isfinite(box_width) || !std::isfinite(box_height) || box_width > kFinePrecisionLimit ||
                        box_height > kFinePrecisionLimit;
    plan.precision = coarse ? Precision::coarse : Precision::fine;
    const float floor_x = std::floor(rect.min_x);
    const float floor_y = std::floor(rect.min_y);
    // Clip and offset are relative to the layer's corner: with min_x = 12.25 the clip starts at
    // 0.25 and the x offset is -12. Whole-pixel offsets keep the mesh's position within a pixel.
    plan.clip = {rect.min_x - floor_x, rect.min_y - floor_y, rect.max_x - floor_x, rect.max_y - floor_y};
    plan.offset = {-floor_x, -floor_y};
    return plan;
}

void rasterise_layer(const LayerFrameContext& frame, const LayerPlan& plan, const PreparedMesh& mesh, MeshLayer& layer,
                     RowWindow rows) {
    // The pixels must already be sized to plan.width x plan.height, as new_layer does.
    const PixelSurface target =
        surface_view(layer.pixels, static_cast<std::uint32_t>(plan.width), static_cast<std::uint32_t>(plan.height));
    rasterize_mesh(frame.level, plan.precision, *frame.textures, target, plan.clip, mesh, plan.offset, frame.options,
                   rows);
}

LayerOutcome build_layer(const LayerFrameContext& frame, std::uint64_t index, const ClippedPrimitive& primitive) {
    std::optional<PreparedPrimitive> prepared = prepare_primitive(frame, primitive);
    if (!prepared) return LayerSkipped{};
    // The rectangle and the plan are taken before the mesh moves into the key; rasterising then
    // reads the mesh from the key.
    const RectF rect = prepared->rect;
    const std::optional<LayerPlan> plan = plan_layer(*prepared);
    LayerKey key = layer_key(std::move(prepared->prepared.mesh), rect, index, *frame.textures);
    // Looked up before any pixels are allocated, so a hit costs only the preparation and the key.
    // The hit's corner is truncated just as plan_layer does it.
    if (frame.cache->contains(key)) {
        return LayerHit{index, saturating_u64(rect.min_x), saturating_u64(rect.min_y)};
    }
    if (!plan) return LayerSkipped{};
    MeshLayer layer = new_layer(plan->x, plan->y, plan->width, plan->height, index);
    rasterise_layer(frame, *plan, key.mesh, layer);
    // Tiles are found by reading pixels, so this has to follow rasterising.
    list_layer_tiles(layer, frame.grid);
    return NewLayer{std::move(key), std::move(layer)};
}

// ---- reuse without preparing ---------------------------------------------------------

bool same_source(const LayerSource& source, const ClippedPrimitive& primitive, float pixels_per_point) noexcept {
    // Compares the unscaled primitive with a saved one, so a repeat can be recognised before
    // prepare_mesh copies anything. Texture generation, colour order, frame size and index are not
    // looked at, so a match says nothing about them.
    const Mesh* mesh = std::get_if<Mesh>(&primitive.primitive);
    // Equal sizes are required before memcmp, which reads both arrays to the new mesh's length.
    if (mesh == nullptr || !same_bits(source.pixels_per_point, pixels_per_point) ||
        !same_rect(source.clip, primitive.clip_rect) || !(source.mesh.texture == mesh->texture) ||
        source.mesh.vertices.size() != mesh->vertices.size() || source.mesh.indices.size() != mesh->indices.size()) {
        return false;
    }
    // Bit patterns, as the key compares them; vertices have no padding.
    return std::memcmp(source.mesh.indices.data(), mesh->indices.data(),
                       mesh->indices.size() * sizeof(std::uint32_t)) == 0 &&
           std::memcmp(source.mesh.vertices.data(), mesh->vertices.data(),
                       mesh->vertices.size() * sizeof(RasterVertex)) == 0;
}

}  // namespace raster
