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
    resize,      // a new size: the retained image made anew, every layer dropped
    textures,    // texture sets and frees
    key,         // mesh preparation, identity keys and their match against the cache
    rasterise,   // new layers: zeroing, rasterising, listing their tiles
    apply,       // outcomes into the cache, vanished layers out
    tile_flags,  // dirty and covered flags, each tile's layer list
    composite,   // dirty tiles rebuilt from their layers
    present,     // covered tiles onto the caller's surface
};
inline constexpr std::size_t kFrameStepCount = 8;

// One run of a parallel step's tasks, on the pool or on the calling thread
// alone: its wall on the calling thread and its longest task, so that the
// pass's critical path shows.
struct StepBatch {
    std::uint32_t steps = 0;  // bit (1 << FrameStep) for every step its tasks booked time to
    std::uint32_t tasks = 0;
    bool on_pool = false;
    std::uint64_t wall_ns = 0;          // handed over until the last task ended
    std::uint64_t longest_task_ns = 0;  // the longest single task
    std::uint64_t work_ns = 0;          // its tasks' time, summed
};
inline constexpr std::size_t kMaxStepBatches = 4;

struct FrameSteps {
    std::array<std::uint64_t, kFrameStepCount> work_ns{};  // per FrameStep, summed over threads
    std::array<std::uint64_t, kFrameStepCount> serial_ns{};  // per FrameStep, the calling thread outside batches
    std::array<StepBatch, kMaxStepBatches> batches{};  // in the pass's order; later ones are not kept
    std::uint32_t batch_count = 0;                     // batches kept
    std::uint64_t pool_wake_ns = 0;  // calling thread: handing batches over until their first task started
    std::uint64_t pool_wait_ns = 0;  // calling thread: then blocked until their last task ended
    std::uint32_t pool_batches = 0;  // batches handed to the pool
    std::uint64_t wall_ns = 0;       // the pass on the calling thread, presentation included

    [[nodiscard]] std::uint64_t& work(FrameStep step) { return work_ns[static_cast<std::size_t>(step)]; }
    [[nodiscard]] std::uint64_t work(FrameStep step) const { return work_ns[static_cast<std::size_t>(step)]; }
    // Books time the calling thread spent on `step` outside a batch.
    void book_serial(FrameStep step, std::uint64_t ns) {
        work_ns[static_cast<std::size_t>(step)] += ns;
        serial_ns[static_cast<std::size_t>(step)] += ns;
    }
};

// [any-thread] a monotonic time stamp in nanoseconds for FrameSteps.
[[nodiscard]] inline std::uint64_t step_clock_ns() noexcept {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace raster
