// The process-wide pool that renderers made by new_renderer share.

#include <algorithm>
#include <memory>
#include <string>
#include <thread>

#include "platform/threads.hpp"
#include "raster/raster_renderer.hpp"
#include "sync/worker_pool.hpp"

namespace raster {

namespace {

concurrency::WorkerPool* shared_raster_pool() {
    static const std::unique_ptr<concurrency::WorkerPool> pool = []() -> std::unique_ptr<concurrency::WorkerPool> {
        const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
        auto started = concurrency::WorkerPool::start(threads, [](std::size_t index) {
            // A name the OS refuses is only cosmetic.
            (void)platform::set_current_thread_name("raster-" + std::to_string(index));
        });
        // Without threads the renderers run their steps on their own thread.
        return started ? std::move(*started) : nullptr;
    }();
    return pool.get();
}

}  // namespace

RasterRenderer new_renderer(bool swap_red_blue) { return RasterRenderer(swap_red_blue, shared_raster_pool()); }

}  // namespace raster
