/*
 * Owns the worker threads that renders share and tells each render how it may use them. The pool
 * starts on the first request that could run in parallel and is published through an atomic, then
 * lent to one outside caller at a time through a lock flag. A context that took the flag gives it
 * back when destroyed; a refused caller renders serially.
 */
#include "engine/render/render_pool.hpp"

#include <algorithm>
#include <string>

#include "platform/threads.hpp"

namespace engine {

RenderPool::RenderPool(std::optional<std::uint64_t> available_parallelism, std::uint64_t memory_ceiling)
    : workers_(std::clamp<std::uint64_t>(available_parallelism.value_or(1), 1, kMaxRenderWorkers)),
      memory_ceiling_(memory_ceiling) {}

std::size_t RenderPool::running_threads() const {
    // Reads the published pointer alone, so asking for the count starts no threads.
    const concurrency::WorkerPool* pool = published_.load(std::memory_order_acquire);
    return pool == nullptr ? 0 : pool->thread_count();
}

concurrency::WorkerPool* RenderPool::built_pool() const {
    std::call_once(build_once_, [this] {
        // Any failure leaves the slot empty for good: rendering stays serial.
        try {
            auto pool = concurrency::WorkerPool::start(workers_, [](std::size_t index) {
                // A name the OS refuses is only cosmetic.
                (void)platform::set_current_thread_name("pitch-render-" + std::to_string(index));
            });
            if (pool) pool_ = std::move(*pool);
        } catch (...) {
        }
        // Stored even when null; the release pairs with the acquire in running_threads.
        published_.store(pool_.get(), std::memory_order_release);
    });
    return pool_.get();
}

RenderContext::RenderContext(RenderContext&& other) noexcept
    : kind_(other.kind_), pool_(other.pool_), lock_(other.lock_) {
    // The source must forget the lock, or both destructors would release it and let a second
    // render in early.
    other.kind_ = Kind::Serial;
    other.pool_ = nullptr;
    other.lock_ = nullptr;
}

RenderContext::~RenderContext() {
    if (lock_ != nullptr) lock_->store(false, std::memory_order_release);
}

RenderContext parallel_render_context(const RenderPool& pool) {
    if (pool.workers_ < 2) return RenderContext(RenderContext::Kind::Serial, nullptr, nullptr);
    concurrency::WorkerPool* built = pool.built_pool();
    if (built == nullptr) return RenderContext(RenderContext::Kind::Serial, nullptr, nullptr);
    if (built->is_own_thread()) return RenderContext(RenderContext::Kind::Nested, built, nullptr);
    bool expected = false;
    // A busy pool is not waited for.
    if (!pool.render_lock_.compare_exchange_strong(expected, true, std::memory_order_acquire,
                                                   std::memory_order_relaxed)) {
        return RenderContext(RenderContext::Kind::Serial, nullptr, nullptr);
    }
    return RenderContext(RenderContext::Kind::Locked, built, &pool.render_lock_);
}

}  // namespace engine
