// The frame pass: size, textures, layer outcomes in parallel, outcomes applied
// in primitive order, tile flags, the skip rule, compositing by bands, frees;
// then presentation by bands.

#include "raster/raster_renderer.hpp"

#include <algorithm>

#include "raster/contract.hpp"
#include "surface/tile_compositing.hpp"
#include "sync/worker_pool.hpp"

namespace raster {

RasterRenderer::RasterRenderer(bool swap_red_blue, concurrency::WorkerPool* pool, std::optional<SimdLevel> level)
    : swap_red_blue_(swap_red_blue), level_(level.value_or(detect_simd_level())), pool_(pool),
      textures_(swap_red_blue) {}

void RasterRenderer::run_parallel(std::size_t count, const std::function<void(std::size_t)>& task) const {
    if (pool_ == nullptr || count < 2) {
        for (std::size_t i = 0; i < count; ++i) task(i);
        return;
    }
    pool_->run_batch(count, task);
}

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

void RasterRenderer::render_tiled(std::uint32_t width, std::uint32_t height,
                                  std::span<const ClippedPrimitive> primitives, const TextureDelta& delta,
                                  float pixels_per_point) {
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

    textures_.set_textures(delta.set);

    const LayerFrameContext frame{.grid = grid_, .width = width_f_, .height = height_f_, .textures = &textures_,
                                  .cache = &cache_, .level = level_, .swap_red_blue = swap_red_blue_,
                                  .options = options_, .pixels_per_point = pixels_per_point};
    std::vector<LayerOutcome> outcomes(primitives.size());
    run_parallel(primitives.size(), [&](std::size_t i) { outcomes[i] = build_layer(frame, i, primitives[i]); });
    apply_outcomes(outcomes);
    outcomes.clear();

    set_tile_flags();
    std::erase_if(cache_, [](const auto& entry) { return !entry.second.seen; });

    const bool any_dirty = std::ranges::any_of(flags_, [](TileFlags f) { return has_flags(f, TileFlags::dirty); });
    if (resized_ || new_layer_count_ > 0 || any_dirty) composite();

    textures_.free_textures(delta.free);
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
    composited_ = true;
    std::vector<const MeshLayer*> sorted;
    sorted.reserve(cache_.size());
    for (const auto& [key, layer] : cache_) sorted.push_back(&layer);
    std::ranges::sort(sorted, {}, &MeshLayer::order);
    const PixelSurface image = image_view();
    run_parallel(grid_.down, [&](std::size_t k) {
        const auto band = static_cast<std::uint32_t>(k);
        composite_tile_row(level_, sorted, flags_, grid_, height_, band, band_of(image, band));
    });
}

void RasterRenderer::present_tiles(const PixelSurface& surface) const {
    if (image_.empty()) return;
    raster_check(image_.size() == std::size_t{width_} * height_, "assertion failed: image pixels == width * height");
    raster_check(surface.pixels.size() == image_.size() && surface.width == width_,
                 "assertion failed: surface pixels == width * height");
    // Presentation only reads the retained image.
    const PixelSurface image = surface_view(std::span(const_cast<std::uint32_t*>(image_.data()), image_.size()),
                                            width_, height_);
    run_parallel(grid_.down, [&](std::size_t k) {
        const auto band = static_cast<std::uint32_t>(k);
        present_tile_row(image, flags_, grid_, band, band_of(surface, band));
    });
}

}  // namespace raster
