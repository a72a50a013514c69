#pragma once
// One rasterised layer per drawable mesh of a frame, kept between frames
// under an exact identity key: a layer is reused only when the prepared mesh,
// its pixel rectangle, its index in the frame's primitive list and its
// texture's generation are all equal, bit for bit.
//
// Sections: records; the per-primitive step; its pieces; reuse without
// preparing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <variant>
#include <vector>

#include "raster/frame_input.hpp"
#include "raster/mesh_rasterizer.hpp"
#include "raster/prepared_mesh.hpp"
#include "raster/raster_triangle.hpp"
#include "raster/simd_level.hpp"
#include "raster/texture_store.hpp"
#include "raster/tile_grid.hpp"

namespace raster {

// ---- records -----------------------------------------------------------------

// The largest layer side, in pixels; a larger primitive draws nothing.
inline constexpr std::uint64_t kMaxLayerSide = 8192;
// Extents above this many pixels are rasterised at the coarse precision.
inline constexpr float kFinePrecisionLimit = 4096.0f;

struct LayerKey {
    PreparedMesh mesh;
    RectF rect;                    // the pixel rectangle: the part of the surface the primitive may change
    std::uint64_t index = 0;       // in the frame's primitive list, paint callbacks counted
    std::uint64_t generation = 0;  // of the mesh's texture; 0 without one
    std::uint32_t hash = 0;        // identity hash of all the above
};

struct TilePosition {
    std::uint16_t column = 0;
    std::uint16_t row = 0;
    friend bool operator==(const TilePosition&, const TilePosition&) = default;
};

// The primitive a layer was made from, as it came from the toolkit.
struct LayerSource {
    Mesh mesh;
    RectF clip;  // points
    float pixels_per_point = 0.0f;
};

struct MeshLayer {
    std::vector<std::uint32_t> pixels;  // width x height, premultiplied, in output order
    std::vector<TilePosition> tiles;    // the tiles holding a non-zero pixel of it
    std::uint64_t x = 0;                // surface position of pixel 0, 0
    std::uint64_t y = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t order = 0;  // the primitive index: the compositing order
    bool seen = false;        // a primitive of the current frame produced its key
    bool fresh = false;       // created in the current frame
    LayerSource source;       // kept by the renderer, so that an unchanged primitive is reused without preparing it
};

// [any-thread] equal when every field but the hash is equal; floats compare by
// bit pattern (0.0 and -0.0 differ, a NaN equals its own pattern).
[[nodiscard]] bool layer_key_eq(const LayerKey& a, const LayerKey& b) noexcept;

struct LayerKeyHash {
    std::size_t operator()(const LayerKey& key) const noexcept { return key.hash; }
};
struct LayerKeyEqual {
    bool operator()(const LayerKey& a, const LayerKey& b) const noexcept { return layer_key_eq(a, b); }
};

using LayerCache = std::unordered_map<LayerKey, MeshLayer, LayerKeyHash, LayerKeyEqual>;

// What one primitive gives in a frame.
struct NewLayer {
    LayerKey key;
    MeshLayer layer;
};
struct LayerHit {
    std::uint64_t order = 0;
    std::uint64_t x = 0;
    std::uint64_t y = 0;
};
struct LayerSkipped {};
using LayerOutcome = std::variant<LayerSkipped, NewLayer, LayerHit>;

// What build_layer reads of the renderer; nothing in it changes while layers
// are built.
struct LayerFrameContext {
    TileGrid grid;
    float width = 0.0f;  // surface size in pixels
    float height = 0.0f;
    const TextureStore* textures = nullptr;
    const LayerCache* cache = nullptr;
    SimdLevel level = SimdLevel::scalar;
    bool swap_red_blue = false;
    MeshOptions options;
    float pixels_per_point = 1.0f;
};

// ---- the per-primitive step --------------------------------------------------

// [any-thread while the context's store and cache stay unchanged] the outcome
// of primitive `index`: skipped for a paint callback, an empty mesh, an empty
// or non-finite pixel rectangle or a layer above 8192 pixels a side; a hit
// when the cache holds an equal key; otherwise a new layer, rasterised, with
// its tile list. Throws ContractViolation when the mesh breaks the
// triangle-list contract.
[[nodiscard]] LayerOutcome build_layer(const LayerFrameContext& frame, std::uint64_t index,
                                       const ClippedPrimitive& primitive);

// ---- its pieces --------------------------------------------------------------

struct PreparedMeshBounds {
    PreparedMesh mesh;
    RectF bounds;  // of the scaled positions; min above max when there is none
};

// A drawable primitive prepared, with its pixel rectangle.
struct PreparedPrimitive {
    PreparedMeshBounds prepared;
    RectF rect;
};

// Where a new layer lies and how its mesh is rasterised into it.
struct LayerPlan {
    std::uint64_t x = 0;  // surface position of pixel 0, 0
    std::uint64_t y = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    Precision precision = Precision::fine;
    RectF clip;   // in layer pixels
    Vec2 offset;  // added to every position
};

// [any-thread while the context's store stays unchanged] the primitive
// prepared with its pixel rectangle; nothing for a paint callback, an empty
// mesh, an empty clip or an empty or non-finite rectangle. Throws as
// prepare_mesh.
[[nodiscard]] std::optional<PreparedPrimitive> prepare_primitive(const LayerFrameContext& frame,
                                                                 const ClippedPrimitive& primitive);

// [any-thread] the layer of a prepared primitive; nothing when it would be
// empty or above 8192 pixels a side.
[[nodiscard]] std::optional<LayerPlan> plan_layer(const PreparedPrimitive& primitive);

// [any-thread while the context's store stays unchanged] rasterises the rows
// `rows` of a layer made by new_layer from `plan`; drawing all rows window by
// window gives the bytes of one drawing.
void rasterise_layer(const LayerFrameContext& frame, const LayerPlan& plan, const PreparedMesh& mesh, MeshLayer& layer,
                     RowWindow rows = {});

// [any-thread] the mesh in surface pixels and output byte order, every
// triangle wound so that its doubled signed area is not negative. Throws
// ContractViolation ("assertion failed: index count % 3 == 0", "assertion
// failed: index < vertex count") before reading past the vertices.
[[nodiscard]] PreparedMeshBounds prepare_mesh(const Mesh& mesh, bool swap_red_blue, float pixels_per_point);

// [any-thread] the key of a prepared mesh with its identity hash; takes the
// mesh over.
[[nodiscard]] LayerKey layer_key(PreparedMesh mesh, RectF rect, std::uint64_t index, const TextureStore& textures);

// [any-thread] the same key with hash 0, for comparing with layer_key_eq
// before the hash is needed.
[[nodiscard]] LayerKey unhashed_layer_key(PreparedMesh mesh, RectF rect, std::uint64_t index,
                                          const TextureStore& textures);

// [any-thread] the identity hash of a key's fields.
[[nodiscard]] std::uint32_t layer_key_hash(const LayerKey& key) noexcept;

// [any-thread] a zeroed layer, seen and fresh, with no tiles listed.
[[nodiscard]] MeshLayer new_layer(std::uint64_t x, std::uint64_t y, std::uint64_t width, std::uint64_t height,
                                  std::uint64_t order);

// [any-thread] lists, row by row, every tile of `grid` in which the layer has
// a non-zero pixel.
void list_layer_tiles(MeshLayer& layer, TileGrid grid);

// The tile columns a layer spans in a grid: first to end - 1.
struct TileColumns {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};
[[nodiscard]] TileColumns layer_tile_columns(const MeshLayer& layer, TileGrid grid) noexcept;

// [any-thread] for surface rows top to bottom - 1, all within tile row
// `row`: sets drawn[c - columns.first] for every spanned tile column c in
// which those rows of the layer hold a non-zero pixel.
void mark_drawn_tiles(const MeshLayer& layer, TileColumns columns, std::uint64_t top, std::uint64_t bottom,
                      std::span<std::uint8_t> drawn);

// ---- reuse without preparing ---------------------------------------------------

// [any-thread] whether `primitive` at `pixels_per_point` is bit for bit the
// primitive `source` was made from. A layer whose source is equal (and whose
// texture generation is unchanged) has the key the primitive would get at
// the same index, so it is reused without preparing or hashing the mesh.
[[nodiscard]] bool same_source(const LayerSource& source, const ClippedPrimitive& primitive,
                               float pixels_per_point) noexcept;

}  // namespace raster
