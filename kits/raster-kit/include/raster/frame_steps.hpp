#pragma once
// Where a frame pass spent its time, step by step: the work of each step
// summed over every thread that ran it, and what the calling thread lost to
// the worker pool (waking it, then waiting for its last task). Kept by the
// renderer for its last pass, for the benchmark's breakdown.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace raster {

enum class FrameStep : std::uint8_t {
    resize,      // a new size: the retained image zeroed, every layer dropped
    textures,    // texture sets and frees
    key,         // mesh preparation, identity keys and their match against the cache
    rasterise,   // new layers: zeroing, rasterising, listing their tiles
    apply,       // outcomes into the cache, vanished layers out
    tile_flags,  // dirty and covered flags, each tile's layer list
    composite,   // dirty tiles rebuilt from their layers
    present,     // covered tiles onto the caller's surface
};
inline constexpr std::size_t kFrameStepCount = 8;

struct FrameSteps {
    std::array<std::uint64_t, kFrameStepCount> work_ns{};  // per FrameStep, summed over threads
    std::uint64_t pool_wake_ns = 0;  // calling thread: handing batches over until their first task started
    std::uint64_t pool_wait_ns = 0;  // calling thread: then blocked until their last task ended
    std::uint32_t pool_batches = 0;  // batches handed to the pool
    std::uint64_t wall_ns = 0;       // the pass on the calling thread, presentation included

    [[nodiscard]] std::uint64_t& work(FrameStep step) { return work_ns[static_cast<std::size_t>(step)]; }
    [[nodiscard]] std::uint64_t work(FrameStep step) const { return work_ns[static_cast<std::size_t>(step)]; }
};

// [any-thread] a monotonic time stamp in nanoseconds for FrameSteps.
[[nodiscard]] inline std::uint64_t step_clock_ns() noexcept {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace raster
