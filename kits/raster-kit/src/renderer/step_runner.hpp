#pragma once
// Runs the tasks of a frame pass's parallel steps on the renderer's pool, or
// on the calling thread, and books their time into FrameSteps: each task's
// work by step, the calling thread's wake and wait on the pool.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "raster/frame_steps.hpp"

namespace concurrency {
class WorkerPool;
}

namespace raster::detail {

// The time one task spent, by step, from its start.
class TaskClock {
public:
    explicit TaskClock(std::uint64_t start_ns) : last_ns_(start_ns) {}
    // Books the time since the last lap (or the task's start) to `step`.
    void lap(FrameStep step) {
        const std::uint64_t now = step_clock_ns();
        work_ns_[static_cast<std::size_t>(step)] += now - last_ns_;
        last_ns_ = now;
    }
    [[nodiscard]] std::uint64_t last_ns() const { return last_ns_; }
    [[nodiscard]] const std::array<std::uint64_t, kFrameStepCount>& work() const { return work_ns_; }

private:
    std::uint64_t last_ns_;
    std::array<std::uint64_t, kFrameStepCount> work_ns_{};
};

using StepTask = std::function<void(std::size_t, TaskClock&)>;

// [renderer-thread] runs task(i, clock) for every i below `count` and returns
// when all have ended: on the calling thread alone when `pool` is null or
// `parallel` is false, else on the pool with the calling thread taking tasks
// too. Adds their time to `steps`.
// Rethrows the first exception of a task.
void run_steps(concurrency::WorkerPool* pool, std::size_t count, bool parallel, FrameSteps& steps,
               const StepTask& task);

}  // namespace raster::detail
