#include "sync/worker_pool.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace concurrency {
namespace {

// The pool whose thread this is, if any.
thread_local const WorkerPool* t_own_pool = nullptr;

}  // namespace

struct WorkerPool::Batch {
    const std::function<void(std::size_t)>* task = nullptr;
    std::size_t remaining = 0;  // guarded by the pool's mutex
    std::exception_ptr error;   // first exception, guarded likewise
};

std::expected<std::unique_ptr<WorkerPool>, PoolStartError> WorkerPool::start(
    std::size_t threads, std::function<void(std::size_t)> on_start) {
    std::unique_ptr<WorkerPool> pool(new WorkerPool());
    auto hook = std::make_shared<const std::function<void(std::size_t)>>(std::move(on_start));
    try {
        pool->threads_.reserve(threads == 0 ? 1 : threads);
        for (std::size_t i = 0; i < (threads == 0 ? 1 : threads); ++i) {
            pool->threads_.emplace_back([raw = pool.get(), i, hook] { raw->work(i, *hook); });
        }
    } catch (const std::system_error& e) {
        return std::unexpected(PoolStartError{e.what()});  // the destructor joins the started ones
    } catch (const std::bad_alloc&) {
        return std::unexpected(PoolStartError{"out of memory"});
    }
    std::unique_lock lock(pool->mutex_);
    pool->changed_.wait(lock, [&] { return pool->ready_ == pool->threads_.size(); });
    lock.unlock();
    return pool;
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

bool WorkerPool::is_own_thread() const noexcept { return t_own_pool == this; }

void WorkerPool::work(std::size_t index, const std::function<void(std::size_t)>& on_start) {
    t_own_pool = this;
    if (on_start) {
        try {
            on_start(index);
        } catch (...) {
        }
    }
    std::unique_lock lock(mutex_);
    ++ready_;
    changed_.notify_all();
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        run_front(lock);
    }
}

void WorkerPool::run_front(std::unique_lock<std::mutex>& lock) {
    const Item item = queue_.front();
    queue_.pop_front();
    run_item(lock, item);
}

// Runs a task taken off the queue with the lock released; takes it again to
// account.
void WorkerPool::run_item(std::unique_lock<std::mutex>& lock, Item item) {
    lock.unlock();
    std::exception_ptr error;
    try {
        (*item.batch->task)(item.index);
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    if (error && !item.batch->error) item.batch->error = std::move(error);
    if (--item.batch->remaining == 0) changed_.notify_all();
}

void WorkerPool::run_batch(std::size_t count, const std::function<void(std::size_t)>& task) { run(count, task, false); }

void WorkerPool::run_batch_joined(std::size_t count, const std::function<void(std::size_t)>& task) {
    run(count, task, true);
}

void WorkerPool::run(std::size_t count, const std::function<void(std::size_t)>& task, bool join) {
    if (count == 0) return;
    Batch batch;
    batch.task = &task;
    batch.remaining = count;
    std::unique_lock lock(mutex_);
    try {
        for (std::size_t i = 0; i < count; ++i) queue_.push_back({&batch, i});
    } catch (...) {
        // No task of this batch was taken while the lock was held.
        std::erase_if(queue_, [&](const Item& item) { return item.batch == &batch; });
        throw;
    }
    changed_.notify_all();
    if (is_own_thread()) {
        // Help instead of blocking a worker: this is what lets batches nest.
        while (batch.remaining != 0) {
            if (!queue_.empty()) {
                run_front(lock);
            } else {
                changed_.wait(lock);
            }
        }
    } else if (join) {
        // Only this batch's tasks: they were queued together, so the last
        // queued is usually one of them.
        while (batch.remaining != 0) {
            auto own = std::find_if(queue_.rbegin(), queue_.rend(), [&](const Item& i) { return i.batch == &batch; });
            if (own != queue_.rend()) {
                const Item item = *own;
                queue_.erase(std::next(own).base());
                run_item(lock, item);
            } else {
                changed_.wait(lock);
            }
        }
    } else {
        changed_.wait(lock, [&] { return batch.remaining == 0; });
    }
    if (batch.error) std::rethrow_exception(batch.error);
}

}  // namespace concurrency
