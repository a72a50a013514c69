/*
 * Runs one task per index, on a worker pool or in a plain loop on the caller, and turns the
 * measured times into totals. Each index writes only its own slot, so the timing needs no lock.
 * The slots are summed on the calling thread once the batch has returned or thrown, which relies
 * on the pool call having joined its tasks.
 */
#include "renderer/step_runner.hpp"

#include <algorithm>
#include <thread>
#include <vector>

#include "sync/worker_pool.hpp"

namespace raster::detail {

namespace {

struct Slot {
    std::uint64_t start_ns = 0;
    std::uint64_t end_ns = 0;
    bool on_caller = false;
    std::array<std::uint64_t, kFrameStepCount> work_ns{};
};

}  // namespace

void run_steps(concurrency::WorkerPool* pool, std::size_t count, bool parallel, FrameSteps& steps,
               const StepTask& task) {
    if (count == 0) return;
    std::vector<Slot> slots(count);
    const std::thread::id caller = std::this_thread::get_id();
    const auto one = [&](std::size_t i) {
        Slot& slot = slots[i];
        slot.start_ns = step_clock_ns();
        slot.on_caller = std::this_thread::get_id() == caller;
        TaskClock clock(slot.start_ns);
        // The clock's work is booked even when the task throws.
        struct Book {
            Slot& slot;
            TaskClock& clock;
            ~Book() {
                slot.work_ns = clock.work();
                slot.end_ns = step_clock_ns();
            }
        } book{slot, clock};
        task(i, clock);
    };
    const std::uint64_t handed_ns = step_clock_ns();
    // A single task, a null pool or `parallel` false all take the plain loop, and then the pool
    // counters stay untouched.
    const bool on_pool = parallel && pool != nullptr && count > 1;
    const auto account = [&] {
        const std::uint64_t back_ns = step_clock_ns();
        std::uint64_t first_ns = back_ns;
        std::uint64_t on_caller_ns = 0;
        StepBatch batch{.tasks = static_cast<std::uint32_t>(count), .on_pool = on_pool, .wall_ns = back_ns - handed_ns};
        for (const Slot& slot : slots) {
            for (std::size_t s = 0; s < kFrameStepCount; ++s) {
                steps.work_ns[s] += slot.work_ns[s];
                if (slot.work_ns[s] != 0) batch.steps |= 1u << s;
            }
            // A start of 0 marks a slot whose task never began, as after an earlier task threw in
            // the loop. Letting it into the minimum would make the wake time come out as 0.
            if (slot.start_ns != 0) first_ns = std::min(first_ns, slot.start_ns);
            if (slot.on_caller) on_caller_ns += slot.end_ns - slot.start_ns;
            batch.longest_task_ns = std::max(batch.longest_task_ns, slot.end_ns - slot.start_ns);
            batch.work_ns += slot.end_ns - slot.start_ns;
        }
        // Once the batch array is full the record is dropped, but the sums still count it.
        if (steps.batch_count < kMaxStepBatches) steps.batches[steps.batch_count++] = batch;
        if (!on_pool) return;
        ++steps.pool_batches;
        const std::uint64_t wake = first_ns > handed_ns ? first_ns - handed_ns : 0;
        const std::uint64_t blocked = back_ns - handed_ns;
        steps.pool_wake_ns += wake;
        // With 100 ns blocked, 10 ns of wake and 70 ns of tasks on the caller, 20 ns count as
        // waiting. The comparison keeps the unsigned subtraction from wrapping.
        steps.pool_wait_ns += blocked > wake + on_caller_ns ? blocked - wake - on_caller_ns : 0;
    };
    try {
        if (on_pool) {
            pool->run_batch_joined(count, one);
        } else {
            for (std::size_t i = 0; i < count; ++i) one(i);
        }
    } catch (...) {
        account();
        throw;
    }
    account();
}

}  // namespace raster::detail
