/*
 * Turns a frame's primitives into layers in stages. match_layer decides whether the cached layer
 * still holds, the primitive is skipped, or a PendingLayer has to be rasterised. plan_raster_tasks
 * cuts pending layers into row windows and gives each window its own slice of one shared array of
 * marks; run_raster_task fills the slices, and merge_layer_tiles joins them into a tile list once
 * all of the layer's tasks have ended. Planning, running and merging each recompute the tile spans
 * through tile_rows and layer_tile_columns, so the slice offsets hold only while all three pass
 * matching rows and the same grid.
 */
#include "renderer/frame_layers.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "raster/float_extremes.hpp"

namespace raster::detail {

LayerMatch match_layer(const LayerFrameContext& frame, std::uint64_t index, const ClippedPrimitive& primitive,
                       const LayerCache::value_type* candidate) {
    // Equal source alone is not enough: new texels under the same texture leave the mesh unchanged
    // but the cached pixels stale, which the generation shows.
    if (candidate != nullptr && same_source(candidate->second.source, primitive, frame.pixels_per_point) &&
        candidate->first.generation == frame.textures->generation(std::get<Mesh>(primitive.primitive).texture)) {
        return ReusedLayer{};
    }
    std::optional<PreparedPrimitive> prepared = prepare_primitive(frame, primitive);
    if (!prepared) return LayerSkipped{};
    // Planned before the next statement moves the mesh out of `prepared`. A missing plan is tested
    // only after the key comparison, so an equal key still reuses the candidate.
    const std::optional<LayerPlan> plan = plan_layer(*prepared);
    LayerKey key = unhashed_layer_key(std::move(prepared->prepared.mesh), prepared->rect, index, *frame.textures);
    if (candidate != nullptr && layer_key_eq(candidate->first, key)) return ReusedLayer{true};
    if (!plan) return LayerSkipped{};
    MeshLayer layer = new_layer(plan->x, plan->y, plan->width, plan->height, index);
    std::vector<std::uint64_t> row_work((plan->height + kWorkRows - 1) / kWorkRows,
                                        plan->width * kWorkRows * kPixelWork);
    const std::vector<RasterVertex>& vertices = key.mesh.vertices;
    const std::vector<std::uint32_t>& indices = key.mesh.indices;
    std::vector<std::array<float, 2>> triangle_rows(indices.size() / 3);
    // Relies on a plan at least one row high; an empty row_work would wrap this to a huge index.
    const std::size_t last = row_work.size() - 1;
    const auto last_f = static_cast<float>(last);
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        // The walk's bounds: each position moved, then the least and most.
        const float y0 = vertices[indices[i]].y + plan->offset.y;
        const float y1 = vertices[indices[i + 1]].y + plan->offset.y;
        const float y2 = vertices[indices[i + 2]].y + plan->offset.y;
        triangle_rows[i / 3] = {std::min({y0, y1, y2}), std::max({y0, y1, y2})};
        // A triangle's work counts at its top row; NaN and rows outside the
        // layer count at its edges.
        const float top = least_of(y0, least_of(y1, y2)) / kWorkRows;
        // NaN is tested first because it fails both comparisons and would reach the integer cast,
        // which is undefined for it. With last = 9, a top of -3 goes to bucket 0, 4.7 to 4 and 12
        // to 9.
        const std::size_t bucket = std::isnan(top)       ? last
                                   : top < 1.0f          ? 0
                                   : top >= last_f       ? last
                                                         : static_cast<std::size_t>(top);
        row_work[bucket] += kTriangleWork;
    }
    // `vertices` and `indices` refer into key.mesh, so the key may move only now that the loop is
    // done.
    return PendingLayer{std::move(key), *plan, std::move(layer), std::move(row_work), std::move(triangle_rows)};
}

// Primitives that are not meshes add nothing, and an index past the end of `candidates` counts as
// having no candidate.
std::uint64_t match_work(std::span<const ClippedPrimitive> primitives,
                         std::span<LayerCache::value_type* const> candidates) {
    std::uint64_t work = 0;
    for (std::size_t i = 0; i < primitives.size(); ++i) {
        const Mesh* mesh = std::get_if<Mesh>(&primitives[i].primitive);
        if (mesh == nullptr) continue;
        const std::uint64_t bytes = mesh->vertices.size() * sizeof(RasterVertex) + mesh->indices.size() * 4;
        const LayerCache::value_type* c = i < candidates.size() ? candidates[i] : nullptr;
        // Equal sizes only suggest an equal source, but testing them costs no walk over the mesh.
        // A mesh of 80,000 bytes then counts 10,000 units instead of 80,000.
        const bool comparable = c != nullptr && c->second.source.mesh.vertices.size() == mesh->vertices.size() &&
                                c->second.source.mesh.indices.size() == mesh->indices.size();
        // A comparison reads both copies; a preparation copies, winds and
        // keys the mesh and zeroes its layer.
        work += comparable ? bytes / 8 : bytes;
    }
    return work;
}

namespace {

// The tile rows that surface rows top..bottom - 1 touch.
struct TileRows {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

// Half-open range: the bottom is rounded up and cut at the grid, and `first` is held to `end`, so
// that end - first cannot wrap. Rows kTileSize - 1 to kTileSize touch two tile rows, 0 and 1; a
// span wholly below the grid is empty.
TileRows tile_rows(std::uint64_t top, std::uint64_t bottom, TileGrid grid) {
    const std::uint64_t end = std::min<std::uint64_t>((bottom + kTileSize - 1) / kTileSize, grid.down);
    const std::uint64_t first = std::min(top / kTileSize, end);
    return {first, end};
}

std::uint64_t layer_work(const PendingLayer& p) {
    return std::accumulate(p.row_work.begin(), p.row_work.end(), std::uint64_t{0});
}

}  // namespace

RasterTasks plan_raster_tasks(std::span<PendingLayer* const> pending, TileGrid grid, std::uint64_t split_work) {
    RasterTasks out;
    out.first_task.reserve(pending.size() + 1);
    std::size_t drawn = 0;
    for (std::size_t p = 0; p < pending.size(); ++p) {
        out.first_task.push_back(out.tasks.size());
        const PendingLayer& layer = *pending[p];
        const std::uint64_t work = layer_work(layer);
        out.work += work;
        const auto height = static_cast<std::uint32_t>(layer.plan.height);
        const TileColumns spanned_columns = layer_tile_columns(layer.layer, grid);
        const std::uint64_t columns = spanned_columns.end - spanned_columns.first;
        // Windows of whole work rows, each closed once it holds about
        // `split_work`; a layer cut in several finishes in a task of its own.
        const std::uint64_t windows = std::min<std::uint64_t>(
            std::max<std::uint64_t>((work + split_work / 2) / std::max<std::uint64_t>(split_work, 1), 1),
            layer.row_work.size());
        const std::uint64_t share = (work + windows - 1) / windows;
        const std::size_t first_of_layer = out.tasks.size();
        std::uint32_t first = 0;
        std::uint64_t held = 0;
        for (std::size_t b = 0; b < layer.row_work.size(); ++b) {
            held += layer.row_work[b];
            const bool last_bucket = b + 1 == layer.row_work.size();
            // The last bucket closes its window whatever it holds, so the windows cover the layer
            // without gaps.
            if (held < share && !last_bucket) continue;
            RasterTask task;
            task.pending = p;
            task.first_row = first;
            task.end_row = last_bucket ? height : std::min(height, static_cast<std::uint32_t>((b + 1) * kWorkRows));
            task.work = held;
            task.drawn_at = drawn;
            const TileRows spanned = tile_rows(layer.plan.y + task.first_row, layer.plan.y + task.end_row, grid);
            // Windows that meet inside a tile row each get marks for it, so parallel tasks never
            // write the same byte.
            drawn += (spanned.end - spanned.first) * columns;
            out.tasks.push_back(task);
            first = task.end_row;
            held = 0;
        }
        const bool cut = out.tasks.size() - first_of_layer > 1;
        if (!cut) out.tasks.back().finish = true;
        if (cut) {
            // Its work is a rough charge for hashing the mesh. It owns no marks: drawn_at is
            // already where the next layer's slices begin.
            out.tasks.push_back(RasterTask{.pending = p,
                                           .rasterise = false,
                                           .finish = true,
                                           .work = layer.key.mesh.indices.size() * 20,
                                           .drawn_at = drawn});
        }
    }
    // Closing entry, so that layer p's tasks are first_task[p] up to first_task[p + 1], for the
    // last layer too.
    out.first_task.push_back(out.tasks.size());
    out.drawn.assign(drawn, 0);
    out.order.resize(out.tasks.size());
    std::iota(out.order.begin(), out.order.end(), std::size_t{0});
    // Sorts indices rather than tasks, since first_task needs the tasks grouped by layer. Starting
    // the largest first keeps a long task from being left to the end.
    std::ranges::stable_sort(out.order,
                             [&](std::size_t a, std::size_t b) { return out.tasks[a].work > out.tasks[b].work; });
    return out;
}

// `t` indexes tasks.tasks, not tasks.order, and `pending` and `primitive` must be the ones that
// task belongs to.
void run_raster_task(const LayerFrameContext& frame, const ClippedPrimitive& primitive, RasterTasks& tasks,
                     std::size_t t, PendingLayer& pending) {
    const RasterTask& task = tasks.tasks[t];
    if (task.rasterise) {
        RowWindow rows{.first = task.first_row, .end = task.end_row, .listed = false, .triangles = {}};
        // A window of a layer cut in several walks only its own triangles.
        std::vector<std::uint32_t> listed;
        if (task.first_row > 0 || task.end_row < pending.plan.height) {
            for (std::size_t k = 0; k < pending.triangle_rows.size(); ++k) {
                const auto [top, bottom] = pending.triangle_rows[k];
                if (may_touch_rows(top, bottom, rows)) listed.push_back(static_cast<std::uint32_t>(k * 3));
            }
            rows.listed = true;
            rows.triangles = listed;
        }
        rasterise_layer(frame, pending.plan, pending.key.mesh, pending.layer, rows);
        const TileColumns columns = layer_tile_columns(pending.layer, frame.grid);
        const std::uint64_t top = pending.plan.y + task.first_row;
        const std::uint64_t bottom = pending.plan.y + task.end_row;
        const TileRows spanned = tile_rows(top, bottom, frame.grid);
        const std::size_t width = columns.end - columns.first;
        for (std::uint64_t row = spanned.first; row < spanned.end; ++row) {
            const std::span<std::uint8_t> drawn(tasks.drawn.data() + task.drawn_at + (row - spanned.first) * width,
                                                width);
            // Both bounds are cut to the window, so a tile row shared with a neighbouring window
            // is examined only in the rows this task has drawn.
            mark_drawn_tiles(pending.layer, columns, std::max(top, row * kTileSize),
                             std::min(bottom, row * kTileSize + kTileSize), drawn);
        }
    }
    // In a cut layer this may run before or beside the windows, so it must not depend on their
    // pixels or marks.
    if (task.finish) {
        pending.key.hash = layer_key_hash(pending.key);
        pending.layer.source = {std::get<Mesh>(primitive.primitive), primitive.clip_rect, frame.pixels_per_point};
    }
}

// Walks tiles on the outside and tasks on the inside, so a tile marked by two windows is still
// listed once.
void merge_layer_tiles(const RasterTasks& tasks, std::size_t p, TileGrid grid, MeshLayer& layer) {
    const TileColumns columns = layer_tile_columns(layer, grid);
    const std::size_t width = columns.end - columns.first;
    const TileRows rows = tile_rows(layer.y, layer.y + layer.height, grid);
    for (std::uint64_t row = rows.first; row < rows.end; ++row) {
        for (std::uint64_t column = columns.first; column < columns.end; ++column) {
            bool drawn = false;
            for (std::size_t t = tasks.first_task[p]; t < tasks.first_task[p + 1] && !drawn; ++t) {
                const RasterTask& task = tasks.tasks[t];
                // A finish-only task has rows 0 to 0, yet tile_rows rounds outwards and still
                // yields one tile row when layer.y is not a multiple of kTileSize; its drawn_at
                // would then read marks of another layer.
                if (!task.rasterise) continue;
                const TileRows spanned = tile_rows(layer.y + task.first_row, layer.y + task.end_row, grid);
                if (row < spanned.first || row >= spanned.end) continue;
                drawn = tasks.drawn[task.drawn_at + (row - spanned.first) * width + (column - columns.first)] != 0;
            }
            if (drawn) layer.tiles.push_back({static_cast<std::uint16_t>(column), static_cast<std::uint16_t>(row)});
        }
    }
}

}  // namespace raster::detail
