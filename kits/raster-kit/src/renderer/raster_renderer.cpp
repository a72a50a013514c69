// The frame pass: size, textures, layer outcomes in parallel, outcomes applied
// in primitive order, tile flags, the skip rule, compositing by bands, frees;
// then presentation by bands.

#include "raster/raster_renderer.hpp"

#include <algorithm>

#include "raster/contract.hpp"
#include "renderer/step_runner.hpp"
#include "surface/tile_compositing.hpp"
#include "sync/worker_pool.hpp"

namespace raster {

RasterRenderer::RasterRenderer(bool swap_red_blue, concurrency::WorkerPool* pool, std::optional<SimdLevel> level)
    : swap_red_blue_(swap_red_blue), level_(level.value_or(detect_simd_level())), pool_(pool),
      textures_(swap_red_blue) {}

PixelSurface RasterRenderer::image_view() { return surface_view(image_, width_, height_); }

void RasterRenderer::forget_everything() {
    image_.clear();
    width_ = 0;
    height_ = 0;
    grid_ = {};
    flags_.clear();
    cache_.clear();
}

void RasterRenderer::render_frame(const PixelSurface& surface, std::span<const ClippedPrimitive> primitives,
                                  const TextureDelta& delta, float pixels_per_point) {
    render_tiled(surface.width, surface.height, primitives, delta, pixels_per_point);
    present_tiles(surface);
}

namespace {

// Books the calling thread's serial steps.
class SerialClock {
public:
    explicit SerialClock(FrameSteps& steps) : steps_(steps), last_ns_(step_clock_ns()) {}
    void lap(FrameStep step) {
        const std::uint64_t now = step_clock_ns();
        steps_.work(step) += now - last_ns_;
        last_ns_ = now;
    }
    // Restarts after a parallel step, which books its own time.
    void skip() { last_ns_ = step_clock_ns(); }

private:
    FrameSteps& steps_;
    std::uint64_t last_ns_;
};

}  // namespace

void RasterRenderer::render_tiled(std::uint32_t width, std::uint32_t height,
                                  std::span<const ClippedPrimitive> primitives, const TextureDelta& delta,
                                  float pixels_per_point) {
    steps_ = {};
    const std::uint64_t start_ns = step_clock_ns();
    struct Wall {
        FrameSteps& steps;
        std::uint64_t start_ns;
        ~Wall() { steps.wall_ns += step_clock_ns() - start_ns; }
    } wall{steps_, start_ns};
    try {
        frame_pass(width, height, primitives, delta, pixels_per_point);
    } catch (...) {
        // The frame's partial outcomes are gone; the next frame rebuilds
        // every layer as after a resize.
        forget_everything();
        throw;
    }
}

void RasterRenderer::frame_pass(std::uint32_t width, std::uint32_t height,
                                std::span<const ClippedPrimitive> primitives, const TextureDelta& delta,
                                float pixels_per_point) {
    raster_check(width > 0, "assertion failed: width > 0");
    raster_check(height > 0, "assertion failed: height > 0");
    raster_check(pixels_per_point > 0.0f, "assertion failed: pixels_per_point > 0.0");
    new_layer_count_ = 0;
    composited_ = false;
    SerialClock clock(steps_);

    resized_ = width != width_ || height != height_;
    if (resized_) {
        image_.assign(std::size_t{width} * height, 0);
        width_ = width;
        height_ = height;
        cache_.clear();
    }
    for (auto& [key, layer] : cache_) layer.seen = false;
    width_f_ = static_cast<float>(width);
    height_f_ = static_cast<float>(height);
    grid_ = tile_grid_for(width, height);

    clock.lap(FrameStep::resize);
    textures_.set_textures(delta.set);
    clock.lap(FrameStep::textures);

    const LayerFrameContext frame{.grid = grid_, .width = width_f_, .height = height_f_, .textures = &textures_,
                                  .cache = &cache_, .level = level_, .swap_red_blue = swap_red_blue_,
                                  .options = options_, .pixels_per_point = pixels_per_point};
    std::vector<LayerOutcome> outcomes(primitives.size());
    clock.lap(FrameStep::key);
    detail::run_steps(pool_, primitives.size(), true, steps_, [&](std::size_t i, detail::TaskClock& task) {
        outcomes[i] = build_layer(frame, i, primitives[i]);
        task.lap(std::holds_alternative<NewLayer>(outcomes[i]) ? FrameStep::rasterise : FrameStep::key);
    });
    clock.skip();
    apply_outcomes(outcomes);
    outcomes.clear();
    clock.lap(FrameStep::apply);

    set_tile_flags();
    clock.lap(FrameStep::tile_flags);
    std::erase_if(cache_, [](const auto& entry) { return !entry.second.seen; });
    clock.lap(FrameStep::apply);

    const bool any_dirty = std::ranges::any_of(flags_, [](TileFlags f) { return has_flags(f, TileFlags::dirty); });
    clock.lap(FrameStep::tile_flags);
    if (resized_ || new_layer_count_ > 0 || any_dirty) composite();
    clock.skip();

    textures_.free_textures(delta.free);
    clock.lap(FrameStep::textures);
}

void RasterRenderer::apply_outcomes(std::vector<LayerOutcome>& outcomes) {
    for (LayerOutcome& outcome : outcomes) {
        if (LayerHit* hit = std::get_if<LayerHit>(&outcome)) {
            const auto found = cache_.find(hit->key);
            raster_check(found != cache_.end(), "assertion failed: a hit finds its layer");
            found->second.seen = true;
            found->second.fresh = false;
        } else if (NewLayer* fresh = std::get_if<NewLayer>(&outcome)) {
            ++new_layer_count_;
            cache_.insert_or_assign(std::move(fresh->key), std::move(fresh->layer));
        }
    }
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

void RasterRenderer::composite() {
    const std::uint64_t start_ns = step_clock_ns();
    composited_ = true;
    std::vector<const MeshLayer*> sorted;
    sorted.reserve(cache_.size());
    for (const auto& [key, layer] : cache_) sorted.push_back(&layer);
    std::ranges::sort(sorted, {}, &MeshLayer::order);
    const PixelSurface image = image_view();
    steps_.work(FrameStep::composite) += step_clock_ns() - start_ns;
    detail::run_steps(pool_, grid_.down, true, steps_, [&](std::size_t k, detail::TaskClock& task) {
        const auto band = static_cast<std::uint32_t>(k);
        composite_tile_row(level_, sorted, flags_, grid_, height_, band, band_of(image, band));
        task.lap(FrameStep::composite);
    });
}

void RasterRenderer::present_tiles(const PixelSurface& surface) const {
    if (image_.empty()) return;
    const std::uint64_t start_ns = step_clock_ns();
    raster_check(image_.size() == std::size_t{width_} * height_, "assertion failed: image pixels == width * height");
    raster_check(surface.pixels.size() == image_.size() && surface.width == width_,
                 "assertion failed: surface pixels == width * height");
    // Presentation only reads the retained image.
    const PixelSurface image = surface_view(std::span(const_cast<std::uint32_t*>(image_.data()), image_.size()),
                                            width_, height_);
    detail::run_steps(pool_, grid_.down, true, steps_, [&](std::size_t k, detail::TaskClock& task) {
        const auto band = static_cast<std::uint32_t>(k);
        present_tile_row(image, flags_, grid_, band, band_of(surface, band));
        task.lap(FrameStep::present);
    });
    steps_.wall_ns += step_clock_ns() - start_ns;
}

}  // namespace raster
