#pragma once
// The layer steps of a frame pass, split so that each spreads over the pool
// on its own terms: matching every primitive against the layer it had at the
// same index in the last frame, then rasterising the new layers in row
// windows of about equal work, then merging their tile lists.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "raster/frame_input.hpp"
#include "raster/mesh_layer.hpp"

namespace raster::detail {

// Rows of a layer counted together when its work is estimated.
inline constexpr std::uint32_t kWorkRows = 1;

// A primitive whose layer must be rasterised: its key (hash still 0), plan,
// zeroed layer and estimated work per kWorkRows rows of it (triangles counted
// where they start), so that its row windows can carry equal work.
struct PendingLayer {
    LayerKey key;
    LayerPlan plan;
    MeshLayer layer;
    std::vector<std::uint64_t> row_work;
    // Per triangle, its top and bottom in layer rows as the mesh walk bounds
    // it, so that a row window lists the triangles it draws.
    std::vector<std::array<float, 2>> triangle_rows;
};

// A hit on the candidate layer; `refresh_source` when the primitive differs
// from the candidate's source but prepares to an equal key.
struct ReusedLayer {
    bool refresh_source = false;
};

using LayerMatch = std::variant<LayerSkipped, ReusedLayer, PendingLayer>;

// [any-thread while the context's store stays unchanged] matches primitive
// `index` against `candidate`, the cached layer whose order is `index` (or
// null). An equal source is reused without preparing the mesh; otherwise
// the mesh is prepared and keyed, and compared with the candidate's key,
// the only cached key that can equal it. A miss gets its plan and a zeroed
// layer. Throws as prepare_mesh.
[[nodiscard]] LayerMatch match_layer(const LayerFrameContext& frame, std::uint64_t index,
                                     const ClippedPrimitive& primitive, const LayerCache::value_type* candidate);

// What matching `primitives` may cost, in units of about a nanosecond, given
// their candidates.
[[nodiscard]] std::uint64_t match_work(std::span<const ClippedPrimitive> primitives,
                                       std::span<LayerCache::value_type* const> candidates);

// One task of the rasterising step: rows first..end - 1 of a pending layer,
// or its finish (hash and source).
struct RasterTask {
    std::size_t pending = 0;
    std::uint32_t first_row = 0;
    std::uint32_t end_row = 0;
    bool rasterise = true;
    bool finish = false;
    std::uint64_t work = 0;
    std::size_t drawn_at = 0;  // into RasterTasks::drawn: tile rows x tile columns of its rows
};

struct RasterTasks {
    std::vector<RasterTask> tasks;        // grouped by pending layer, rows ascending
    std::vector<std::size_t> order;       // the tasks, most work first
    std::vector<std::size_t> first_task;  // per pending layer, one more at the end
    std::vector<std::uint8_t> drawn;      // marks of drawn tiles, per task
    std::uint64_t work = 0;               // the whole step's
};

// [renderer-thread] the tasks that rasterise and finish `pending`, each
// layer cut into row windows of about `split_work` units.
[[nodiscard]] RasterTasks plan_raster_tasks(std::span<PendingLayer* const> pending, TileGrid grid,
                                            std::uint64_t split_work);

// [any-thread] runs one task on its pending layer; tasks of one layer write
// disjoint rows and marks.
void run_raster_task(const LayerFrameContext& frame, const ClippedPrimitive& primitive, RasterTasks& tasks,
                     std::size_t task, PendingLayer& pending);

// [renderer-thread] the tile list of pending layer `p` from its tasks' marks,
// row by row.
void merge_layer_tiles(const RasterTasks& tasks, std::size_t p, TileGrid grid, MeshLayer& layer);

// What one triangle and one pixel of a layer cost to rasterise, in the units
// above.
inline constexpr std::uint64_t kTriangleWork = 500;
inline constexpr std::uint64_t kPixelWork = 1;

}  // namespace raster::detail
