#pragma once
// A fixed set of indexed threads running fork-join batches. A batch returns
// when every one of its tasks has run exactly once. A batch started on one of
// the pool's own threads runs queued tasks while it waits, so batches nest to
// any depth on any thread count; a caller outside the pool only waits, unless
// it asks to join its batch.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace concurrency {

// The OS refused a thread; the threads already started were joined.
struct PoolStartError {
    std::string text;  // the OS's reason
    std::string message() const { return "cannot start worker thread: " + text; }
};

class WorkerPool {
public:
    // [any-thread] Starts `threads` threads (at least 1). Thread i runs
    // `on_start(i)` before it takes any task; an exception from it is ignored.
    // Returns once every thread has run it, so its effects (thread names) are
    // in place when the pool is.
    [[nodiscard]] static std::expected<std::unique_ptr<WorkerPool>, PoolStartError> start(
        std::size_t threads, std::function<void(std::size_t)> on_start = {});

    // Joins every thread. Must not run on one of them, nor while a batch runs.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    std::size_t thread_count() const noexcept { return threads_.size(); }

    // [any-thread] Whether the calling thread is one of this pool's threads.
    bool is_own_thread() const noexcept;

    // [any-thread] Runs task(i) once for each i in [0, count), in any order and
    // on any of the pool's threads, and returns when all have ended. When tasks
    // throw, every task still runs and the first exception caught is rethrown.
    void run_batch(std::size_t count, const std::function<void(std::size_t)>& task);

    // [any-thread] As run_batch, but a caller outside the pool takes tasks of
    // this batch (and of no other) too instead of only waiting, so a batch
    // runs on the pool's threads and the caller together.
    void run_batch_joined(std::size_t count, const std::function<void(std::size_t)>& task);

private:
    struct Batch;
    struct Item {
        Batch* batch;
        std::size_t index;
    };

    WorkerPool() = default;
    void work(std::size_t index, const std::function<void(std::size_t)>& on_start);
    void run_front(std::unique_lock<std::mutex>& lock);
    void run_item(std::unique_lock<std::mutex>& lock, Item item);
    void run(std::size_t count, const std::function<void(std::size_t)>& task, bool join);

    std::mutex mutex_;
    // Woken when tasks are queued, when a batch completes and on stop.
    std::condition_variable changed_;
    std::deque<Item> queue_;
    bool stopping_ = false;
    std::size_t ready_ = 0;  // threads past `on_start`
    std::vector<std::thread> threads_;
};

}  // namespace concurrency
