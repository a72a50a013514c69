// The frame pass: size, textures, layers matched (an unchanged primitive
// without preparing its mesh), new layers rasterised in row windows, outcomes
// applied in primitive order, tile flags and each tile's layers, the skip
// rule, then compositing and presentation band by band in one step, frees.
// Each parallel step runs on the calling thread when its work is too small
// to pay for waking the pool.

#include "raster/raster_renderer.hpp"

#include <algorithm>

#include "raster/contract.hpp"
#include "renderer/frame_layers.hpp"
#include "renderer/step_runner.hpp"
#include "surface/tile_compositing.hpp"
#include "sync/worker_pool.hpp"

namespace raster {

namespace {

// Below these amounts of work (about nanoseconds on one thread) a step runs
// on the calling thread. Spread over the pool a step ends sooner but costs
// about twice its work in processor time (wake-ups, triangles set up in two
// windows, caches): an editor that redraws every 16 ms while audio runs
// keeps its steps, a few milliseconds each, on its own thread, and the pool
// serves the frames that would hold it for half of that period (the first,
// a resize, a new page).
constexpr std::uint64_t kParallelMatchWork = 8'000'000;
constexpr std::uint64_t kParallelRasterWork = 8'000'000;
// Compositing a pixel costs about one unit per layer over it and presenting
// one about a quarter (a copy of a row run).
constexpr std::uint64_t kParallelBandWork = 8'000'000;
// Texels of a full texture set copied by one task of the matching step.
constexpr std::size_t kTexelChunk = std::size_t{1} << 19;

// The least work of one rasterising task when a layer is cut in windows. A
// triangle whose box spans two windows is set up in both, so a layer is cut
// only as far as the threads need: windows of two thirds of a thread's share
// keep any one task well under the step's wall.
constexpr std::uint64_t kLeastTaskWork = 300'000;

// Books the calling thread's serial steps.
class SerialClock {
public:
    explicit SerialClock(FrameSteps& steps) : steps_(steps), last_ns_(step_clock_ns()) {}
    void lap(FrameStep step) {
        const std::uint64_t now = step_clock_ns();
        steps_.book_serial(step, now - last_ns_);
        last_ns_ = now;
    }
    // Restarts after a parallel step, which books its own time.
    void skip() { last_ns_ = step_clock_ns(); }

private:
    FrameSteps& steps_;
    std::uint64_t last_ns_;
};

// Adds the time from construction to destruction to the pass's wall time.
class WallClock {
public:
    explicit WallClock(FrameSteps& steps) : steps_(steps), start_ns_(step_clock_ns()) {}
    ~WallClock() { steps_.wall_ns += step_clock_ns() - start_ns_; }
    WallClock(const WallClock&) = delete;
    WallClock& operator=(const WallClock&) = delete;

private:
    FrameSteps& steps_;
    std::uint64_t start_ns_;
};

}  // namespace

RasterRenderer::RasterRenderer(bool swap_red_blue, concurrency::WorkerPool* pool, std::optional<SimdLevel> level)
    : swap_red_blue_(swap_red_blue),
      level_(level.value_or(detect_simd_level())),
      pool_(pool),
      textures_(swap_red_blue) {}

void RasterRenderer::forget_everything() {
    image_.clear();
    width_ = 0;
    height_ = 0;
    grid_ = {};
    flags_.clear();
    by_order_.clear();
    cache_.clear();
}

std::size_t RasterRenderer::thread_count() const { return pool_ == nullptr ? 1 : pool_->thread_count() + 1; }

bool RasterRenderer::presentable(const PixelSurface& surface) const {
    return !image_.empty() && image_.size() == std::size_t{width_} * height_ &&
           surface.pixels.size() == image_.size() && surface.width == width_;
}

void RasterRenderer::render_frame(const PixelSurface& surface, std::span<const ClippedPrimitive> primitives,
                                  const TextureDelta& delta, float pixels_per_point) {
    // A surface that holds more than width x height pixels is refused by
    // present_tiles after the pass, as when the two are called apart.
    const bool fits = surface.pixels.size() == std::size_t{surface.width} * surface.height;
    render(surface.width, surface.height, primitives, delta, pixels_per_point, fits ? &surface : nullptr);
    if (!fits) present_tiles(surface);
}

void RasterRenderer::render_changes(const PixelSurface& surface, std::span<const ClippedPrimitive> primitives,
                                    const TextureDelta& delta, float pixels_per_point) {
    const bool fits = surface.pixels.size() == std::size_t{surface.width} * surface.height;
    render(surface.width, surface.height, primitives, delta, pixels_per_point, fits ? &surface : nullptr, true);
    if (!fits) present_tiles(surface);
}

void RasterRenderer::render_tiled(std::uint32_t width, std::uint32_t height,
                                  std::span<const ClippedPrimitive> primitives, const TextureDelta& delta,
                                  float pixels_per_point) {
    render(width, height, primitives, delta, pixels_per_point, nullptr);
}

void RasterRenderer::render(std::uint32_t width, std::uint32_t height, std::span<const ClippedPrimitive> primitives,
                            const TextureDelta& delta, float pixels_per_point, const PixelSurface* surface,
                            bool changes_only) {
    steps_ = {};
    const WallClock wall(steps_);
    try {
        frame_pass(width, height, primitives, delta, pixels_per_point, surface, changes_only);
    } catch (...) {
        // The frame's partial outcomes are gone; the next frame rebuilds
        // every layer as after a resize.
        forget_everything();
        throw;
    }
}

void RasterRenderer::frame_pass(std::uint32_t width, std::uint32_t height, std::span<const ClippedPrimitive> primitives,
                                const TextureDelta& delta, float pixels_per_point, const PixelSurface* surface,
                                bool changes_only) {
    raster_check(width > 0, "assertion failed: width > 0");
    raster_check(height > 0, "assertion failed: height > 0");
    raster_check(pixels_per_point > 0.0f, "assertion failed: pixels_per_point > 0.0");
    new_layer_count_ = 0;
    composited_ = false;
    SerialClock clock(steps_);

    resized_ = width != width_ || height != height_;
    if (resized_) {
        // Not zeroed here: the composite writes every tile of a new image.
        image_.clear();
        image_.resize(std::size_t{width} * height);
        width_ = width;
        height_ = height;
        by_order_.clear();
        cache_.clear();
    }
    for (auto& [key, layer] : cache_) layer.seen = false;
    width_f_ = static_cast<float>(width);
    height_f_ = static_cast<float>(height);
    grid_ = tile_grid_for(width, height);
    clock.lap(FrameStep::resize);

    // New textures get their generations now and their texels in chunks
    // beside the matching, which reads only generations.
    const std::vector<TextureStore::StagedTexels> staged = textures_.stage_textures(delta.set);
    struct TexelChunk {
        std::size_t staged = 0;
        std::size_t first = 0;
        std::size_t end = 0;
    };
    std::vector<TexelChunk> chunks;
    std::uint64_t texel_work = 0;  // a texel copied costs about half a unit of matching work
    for (std::size_t k = 0; k < staged.size(); ++k) {
        const std::size_t count = staged[k].image->pixels.size();
        texel_work += count / 2;
        for (std::size_t first = 0; first < count; first += kTexelChunk) {
            chunks.push_back({k, first, std::min(count, first + kTexelChunk)});
        }
    }
    std::vector<std::uint8_t> copied(chunks.size(), 0);
    const auto copy_chunk = [&](std::size_t c) {
        textures_.copy_staged(staged[chunks[c].staged], chunks[c].first, chunks[c].end);
        copied[c] = 1;
    };
    clock.lap(FrameStep::textures);

    // Match every primitive against its index's layer of the last frame.
    const LayerFrameContext frame{.grid = grid_, .width = width_f_, .height = height_f_, .textures = &textures_,
                                  .cache = &cache_, .level = level_, .swap_red_blue = swap_red_blue_,
                                  .options = options_, .pixels_per_point = pixels_per_point};
    index_layers_by_order(primitives.size());
    std::vector<detail::LayerMatch> matches(primitives.size());
    const bool parallel_match = detail::match_work(primitives, by_order_) + texel_work > kParallelMatchWork;
    clock.lap(FrameStep::key);
    try {
        detail::run_steps(pool_, chunks.size() + primitives.size(), parallel_match, steps_,
                          [&](std::size_t k, detail::TaskClock& task) {
                              if (k < chunks.size()) {
                                  copy_chunk(k);
                                  task.lap(FrameStep::textures);
                                  return;
                              }
                              const std::size_t i = k - chunks.size();
                              matches[i] = detail::match_layer(frame, i, primitives[i], by_order_[i]);
                              task.lap(FrameStep::key);
                          });
    } catch (...) {
        // The store keeps no texture without its texels.
        for (std::size_t c = 0; c < chunks.size(); ++c) {
            if (copied[c] == 0) copy_chunk(c);
        }
        throw;
    }
    clock.skip();

    // Rasterise the new layers.
    std::vector<detail::PendingLayer*> pending;
    for (detail::LayerMatch& m : matches) {
        if (auto* p = std::get_if<detail::PendingLayer>(&m)) pending.push_back(p);
    }
    const std::size_t threads = thread_count();
    const std::uint64_t raster_work = [&] {
        std::uint64_t w = 0;
        for (const detail::PendingLayer* p : pending) {
            w += p->key.mesh.indices.size() / 3 * detail::kTriangleWork + p->plan.width * p->plan.height;
        }
        return w;
    }();
    const bool parallel_raster = pool_ != nullptr && raster_work > kParallelRasterWork;
    detail::RasterTasks tasks = detail::plan_raster_tasks(
        pending, grid_, parallel_raster ? std::max(kLeastTaskWork, raster_work * 2 / (threads * 3)) : raster_work + 1);
    clock.lap(FrameStep::rasterise);
    detail::run_steps(pool_, tasks.order.size(), parallel_raster, steps_, [&](std::size_t k, detail::TaskClock& task) {
        const std::size_t t = tasks.order[k];
        detail::PendingLayer& p = *pending[tasks.tasks[t].pending];
        detail::run_raster_task(frame, primitives[p.key.index], tasks, t, p);
        task.lap(FrameStep::rasterise);
    });
    clock.skip();

    // Apply the outcomes in primitive order.
    std::size_t next_pending = 0;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        if (const auto* reused = std::get_if<detail::ReusedLayer>(&matches[i])) {
            MeshLayer& layer = by_order_[i]->second;
            layer.seen = true;
            layer.fresh = false;
            if (reused->refresh_source) {
                layer.source = {std::get<Mesh>(primitives[i].primitive), primitives[i].clip_rect, pixels_per_point};
            }
        } else if (auto* p = std::get_if<detail::PendingLayer>(&matches[i])) {
            detail::merge_layer_tiles(tasks, next_pending++, grid_, p->layer);
            ++new_layer_count_;
            cache_.insert_or_assign(std::move(p->key), std::move(p->layer));
        }
    }
    matches.clear();
    clock.lap(FrameStep::apply);

    set_tile_flags();
    clock.lap(FrameStep::tile_flags);
    std::erase_if(cache_, [](const auto& entry) { return !entry.second.seen; });
    index_layers_by_order(primitives.size());
    clock.lap(FrameStep::apply);

    const bool any_dirty = std::ranges::any_of(flags_, [](TileFlags f) { return has_flags(f, TileFlags::dirty); });
    composited_ = resized_ || new_layer_count_ > 0 || any_dirty;
    clock.lap(FrameStep::tile_flags);
    // Onto a surface that holds the last frame, an unchanged frame presents nothing.
    const PixelSurface* target = changes_only && !composited_ ? nullptr : surface;
    if (composited_ || target != nullptr) composite_and_present(composited_, target, changes_only && !resized_);
    clock.skip();

    textures_.free_textures(delta.free);
    clock.lap(FrameStep::textures);
}

void RasterRenderer::set_tile_flags() {
    flags_.assign(std::size_t{grid_.across} * grid_.down, TileFlags::none);
    for (const auto& [key, layer] : cache_) {
        const bool dirty = !layer.seen || layer.fresh;
        for (const TilePosition& tile : layer.tiles) {
            const std::size_t at = std::size_t{tile.row} * grid_.across + tile.column;
            raster_check(tile.column < grid_.across && at < flags_.size(),
                         "assertion failed: tile index < tile flag count");
            flags_[at] |= dirty ? (TileFlags::covered | TileFlags::dirty) : TileFlags::covered;
        }
    }
}

void RasterRenderer::index_layers_by_order(std::size_t primitive_count) {
    // Orders are distinct; a layer whose order is past this frame's
    // primitives has no primitive to match and is dropped with the unseen.
    by_order_.assign(primitive_count, nullptr);
    for (auto& entry : cache_) {
        if (entry.second.order < primitive_count) by_order_[entry.second.order] = &entry;
    }
}

void RasterRenderer::composite_and_present(bool composite, const PixelSurface* surface, bool changes_only) const {
    const std::uint64_t start_ns = step_clock_ns();
    TileLayers tile_layers;
    std::uint64_t work = surface != nullptr ? std::uint64_t{width_} * height_ / 4 : 0;
    if (composite) {
        // The layers in ascending order: by_order_ holds every cached one.
        std::vector<const MeshLayer*> sorted;
        sorted.reserve(cache_.size());
        for (const LayerCache::value_type* entry : by_order_) {
            if (entry != nullptr) sorted.push_back(&entry->second);
        }
        tile_layers.build(sorted, grid_);
        for (std::uint32_t r = 0; r < grid_.down; ++r) {
            for (std::uint32_t c = 0; c < grid_.across; ++c) {
                if (resized_ || has_flags(flags_[std::size_t{r} * grid_.across + c], TileFlags::dirty)) {
                    work += kTileSize * kTileSize * (1 + tile_layers.of(c, r).size());
                }
            }
        }
    }
    steps_.book_serial(composite ? FrameStep::composite : FrameStep::present, step_clock_ns() - start_ns);
    // Compositing only writes the retained image; presentation only reads it.
    const PixelSurface image =
        surface_view(std::span(const_cast<std::uint32_t*>(image_.data()), image_.size()), width_, height_);
    detail::run_steps(pool_, grid_.down, work > kParallelBandWork, steps_, [&](std::size_t k, detail::TaskClock& task) {
        const auto band = static_cast<std::uint32_t>(k);
        if (composite) {
            composite_tile_row(level_, tile_layers, flags_, grid_, height_, band, band_of(image, band), resized_);
            task.lap(FrameStep::composite);
        }
        if (surface != nullptr) {
            present_tile_row(image, flags_, grid_, band, band_of(*surface, band), changes_only);
            task.lap(FrameStep::present);
        }
    });
}

void RasterRenderer::present_tiles(const PixelSurface& surface) const {
    if (image_.empty()) return;
    const WallClock wall(steps_);
    raster_check(image_.size() == std::size_t{width_} * height_, "assertion failed: image pixels == width * height");
    raster_check(presentable(surface), "assertion failed: surface pixels == width * height");
    composite_and_present(false, &surface);
}

}  // namespace raster
