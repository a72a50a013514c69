#pragma once
// The engine's render pool and the one gate to it. The pool (at most 6
// threads named "pitch-render-0" …) is built on the first request for a
// parallel context and joined when the engine is dropped. One top-level render
// at a time holds the render lock; another that starts meanwhile runs serially
// instead of waiting, and work already on a pool thread uses the pool
// directly.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "sync/worker_pool.hpp"

namespace engine {

inline constexpr std::uint64_t kMaxRenderWorkers = 6;

class RenderContext;
class RenderPool;
RenderContext parallel_render_context(const RenderPool& pool);

class RenderPool {
public:
    // `available_parallelism`: the platform's answer (none: unknown, 1 worker).
    // Workers are that, capped at 6. Starts no thread.
    RenderPool(std::optional<std::uint64_t> available_parallelism, std::uint64_t memory_ceiling);
    RenderPool(const RenderPool&) = delete;
    RenderPool& operator=(const RenderPool&) = delete;

    std::uint64_t workers() const { return workers_; }
    // Bytes the blocks of one parallel render may keep; above it they run serially.
    std::uint64_t memory_ceiling() const { return memory_ceiling_; }
    // [any-thread] The threads running now: 0 before the pool is built or when
    // building failed.
    std::size_t running_threads() const;

private:
    friend RenderContext parallel_render_context(const RenderPool& pool);

    // The built pool, or null when it could not be built; built at most once.
    concurrency::WorkerPool* built_pool() const;

    std::uint64_t workers_;
    std::uint64_t memory_ceiling_;
    mutable std::once_flag build_once_;
    mutable std::unique_ptr<concurrency::WorkerPool> pool_;
    mutable std::atomic<const concurrency::WorkerPool*> published_ = nullptr;
    // Taken with one compare-exchange; nothing ever waits for it.
    mutable std::atomic<bool> render_lock_ = false;
};

// Where a render's blocks run. Serial: on the calling thread. Nested: the
// caller is a pool thread, so blocks go to the pool with no lock. Locked: the
// caller took the render lock and owns the pool until this value is dropped.
// Move-only.
class RenderContext {
public:
    enum class Kind : std::uint8_t { Serial, Nested, Locked };

    RenderContext(RenderContext&& other) noexcept;
    RenderContext& operator=(RenderContext&&) = delete;
    RenderContext(const RenderContext&) = delete;
    ~RenderContext();

    Kind kind() const { return kind_; }
    // The pool for Nested and Locked; null for Serial.
    concurrency::WorkerPool* pool() const { return pool_; }

private:
    friend RenderContext parallel_render_context(const RenderPool& pool);
    RenderContext(Kind kind, concurrency::WorkerPool* pool, std::atomic<bool>* lock)
        : kind_(kind), pool_(pool), lock_(lock) {}

    Kind kind_;
    concurrency::WorkerPool* pool_;
    std::atomic<bool>* lock_;  // held and released by a Locked context
};

// [any-thread] Serial when the pool has fewer than 2 workers (it is then never
// built) or could not be built; Nested on one of this pool's threads; else
// Locked when the render lock was free, Serial when another render holds it.
RenderContext parallel_render_context(const RenderPool& pool);

}  // namespace engine
