#pragma once
// The retained, tiled CPU renderer of the plug-in editor. Every drawable mesh
// of a frame is rasterised once into a layer of its own, layers are kept from
// frame to frame under an exact key, and only the 64 x 64 tiles that a new,
// changed or vanished layer touches are composited again. A frame that
// repeats the previous one rasterises and composites nothing.
//
// [renderer-thread]: one thread owns a renderer and calls it; the renderer
// spreads its parallel steps over its worker pool and takes no locks.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "raster/frame_input.hpp"
#include "raster/frame_steps.hpp"
#include "raster/mesh_layer.hpp"
#include "raster/pixel_surface.hpp"
#include "raster/simd_level.hpp"
#include "raster/texture_store.hpp"
#include "raster/tile_grid.hpp"

namespace concurrency {
class WorkerPool;
}

namespace raster {

class RasterRenderer {
public:
    // [any-thread] an empty renderer of size 0 x 0 whose parallel steps run on
    // `pool` (null: on the calling thread). `level` overrides the detected
    // SIMD level and must be one the processor supports (tests only).
    RasterRenderer(bool swap_red_blue, concurrency::WorkerPool* pool, std::optional<SimdLevel> level = std::nullopt);

    // [renderer-thread] draws the frame into `surface`: render_tiled at the
    // surface's size, then present_tiles. `primitives` in paint order; every
    // frame's delta must reach the renderer exactly once, in order. Throws
    // ContractViolation on a broken precondition (pixels_per_point not above
    // 0, a surface whose pixel count is not width x height, a mesh index past
    // its vertices, ...); the frame is then dropped and the next one starts
    // afresh as after a resize.
    void render_frame(const PixelSurface& surface, std::span<const ClippedPrimitive> primitives,
                      const TextureDelta& delta, float pixels_per_point);

    // [renderer-thread] as render_frame onto a surface that still holds what
    // this renderer drew into it last: only the tiles the pass composited
    // again are copied (every tile after a resize or a dropped frame), and
    // nothing when the skip rule held.
    void render_changes(const PixelSurface& surface, std::span<const ClippedPrimitive> primitives,
                        const TextureDelta& delta, float pixels_per_point);

    // [renderer-thread] the frame pass without presentation: updates the
    // layers, the tile flags and the retained image. Throws as render_frame.
    void render_tiled(std::uint32_t width, std::uint32_t height, std::span<const ClippedPrimitive> primitives,
                      const TextureDelta& delta, float pixels_per_point);

    // [renderer-thread] makes `surface` equal to the retained image: covered
    // tiles copied, the others transparent black. Does nothing before the
    // first frame pass. Throws ContractViolation unless the surface holds
    // exactly width x height pixels of the last pass.
    void present_tiles(const PixelSurface& surface) const;

    // What the last frame pass left, for the editor's diagnostics and tests.
    [[nodiscard]] bool swap_red_blue() const { return swap_red_blue_; }
    [[nodiscard]] SimdLevel simd_level() const { return level_; }
    // The threads its parallel steps run on, the calling one among them.
    [[nodiscard]] std::size_t thread_count() const;
    [[nodiscard]] std::uint64_t new_layer_count() const { return new_layer_count_; }
    [[nodiscard]] bool resized() const { return resized_; }
    [[nodiscard]] bool composited() const { return composited_; }  // false when the skip rule held
    [[nodiscard]] TileGrid tile_grid() const { return grid_; }
    [[nodiscard]] std::span<const TileFlags> tile_flags() const { return flags_; }
    [[nodiscard]] const LayerCache& layers() const { return cache_; }
    [[nodiscard]] std::span<const std::uint32_t> retained_image() const { return image_; }
    [[nodiscard]] const TextureStore& textures() const { return textures_; }
    // Where the last render_tiled and the present_tiles after it spent their
    // time.
    [[nodiscard]] const FrameSteps& frame_steps() const { return steps_; }

private:
    void render(std::uint32_t width, std::uint32_t height, std::span<const ClippedPrimitive> primitives,
                const TextureDelta& delta, float pixels_per_point, const PixelSurface* surface,
                bool changes_only = false);
    void frame_pass(std::uint32_t width, std::uint32_t height, std::span<const ClippedPrimitive> primitives,
                    const TextureDelta& delta, float pixels_per_point, const PixelSurface* surface, bool changes_only);
    void set_tile_flags();
    void index_layers_by_order(std::size_t primitive_count);
    void composite_and_present(bool composite, const PixelSurface* surface, bool changes_only = false) const;
    [[nodiscard]] bool presentable(const PixelSurface& surface) const;
    void forget_everything();

    bool swap_red_blue_;
    SimdLevel level_;
    MeshOptions options_;  // uniform fast paths and quad detection, both on
    concurrency::WorkerPool* pool_;

    Texels image_;  // the composite of every current layer over transparent black
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    float width_f_ = 0.0f;
    float height_f_ = 0.0f;
    TileGrid grid_;
    std::vector<TileFlags> flags_;

    TextureStore textures_;
    LayerCache cache_;
    // The cached layer of each primitive index, or null; rebuilt within every
    // pass, so a copy of the renderer never follows another's pointers.
    std::vector<LayerCache::value_type*> by_order_;
    bool resized_ = false;
    bool composited_ = false;
    std::uint64_t new_layer_count_ = 0;
    mutable FrameSteps steps_;  // presentation, a const pass, books its time too
};

// [any-thread] a renderer on the process-wide raster pool (min(4, hardware
// threads) threads "raster-N", started on first use; without it the renderer
// runs its steps on the calling thread).
[[nodiscard]] RasterRenderer new_renderer(bool swap_red_blue);

}  // namespace raster
