#pragma once
// Least-recently-used stores of shared derived values under ArtifactKeys,
// bounded by a byte budget and 256 entries. One kind of value per cache. Each
// cache has its own lock, held only for the queue work: a value is computed
// outside it, and two threads computing the same value both insert, the later
// replacing the earlier. Values are shared, so a handle outlives an evicted
// entry, and while a holder outside the cache keeps an evicted or refused
// value alive (a live render keeps what its next edit needs) a lookup finds
// it again without the budget counting it. Every operation is [any-thread]
// and never fails: an insertion that cannot allocate leaves the cache as it
// was.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "engine/cache/artifact_key.hpp"
#include "pcm/audio_buffer.hpp"

namespace engine {

inline constexpr std::size_t kMaxCacheEntries = 256;
// Evicted or refused values whose holders outside a cache may still keep them.
inline constexpr std::size_t kMaxReleasedEntries = 64;

// What a cache did since it was built, for tests and benchmarks; never read
// by the engine's own logic.
struct CacheStats {
    std::uint64_t lookups = 0;
    std::uint64_t hits = 0;
    std::uint64_t stored = 0;
    std::uint64_t refused = 0;  // cost 0, above the budget, or more than the pool had free
    std::uint64_t evicted = 0;  // pushed out to make room, replacements not counted
    std::uint64_t used_bytes = 0;
    std::size_t entries = 0;
};

// a x b, or the largest 64-bit value when the product does not fit.
constexpr std::uint64_t saturating_cost(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// a + b, or the largest 64-bit value when the sum does not fit.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

namespace detail {
class CacheCore;
}

// Bytes that caches may hold above their own floors, shared by all of them;
// a cache draws from it under its own lock and returns what it no longer uses.
// It also keeps the owners whose project was closed: every cache on the pool
// refuses a value put for one of them, so that work finished for a closed
// project stores nothing.
class CachePool {
public:
    explicit CachePool(std::uint64_t capacity) : capacity_(capacity), free_(capacity) {}
    CachePool(const CachePool&) = delete;
    CachePool& operator=(const CachePool&) = delete;

    std::uint64_t capacity() const { return capacity_; }
    std::uint64_t free_bytes() const { return free_.load(std::memory_order_relaxed); }
    // Takes `bytes` when that many are free; else takes nothing.
    bool take(std::uint64_t bytes) const;
    void give(std::uint64_t bytes) const { free_.fetch_add(bytes, std::memory_order_relaxed); }

    // From the return on, no put for `owner` is stored until reopen_owner;
    // a put already under way has finished. All zeros: nothing.
    void close_owner(const ArtifactKey& owner) const;
    void reopen_owner(const ArtifactKey& owner) const;

private:
    friend class detail::CacheCore;

    const std::uint64_t capacity_;
    mutable std::atomic<std::uint64_t> free_;
    // Held shared by every put of an owner, exclusively to close one.
    mutable std::shared_mutex owners_lock_;
    mutable std::vector<ArtifactKey> closed_owners_;
};

namespace detail {

// The queue and its accounting over untyped shared values.
class CacheCore {
public:
    CacheCore(std::uint64_t floor, const CachePool* pool);
    CacheCore(const CacheCore&) = delete;
    CacheCore& operator=(const CacheCore&) = delete;

    std::uint64_t budget() const { return budget_; }
    std::uint64_t floor() const { return floor_; }
    std::shared_ptr<const void> get(const ArtifactKey& key) const;
    void put(const ArtifactKey& key, std::shared_ptr<const void> value, std::uint64_t cost,
             const ArtifactKey& owner) const;
    void erase(const ArtifactKey& key) const;
    void erase_owned(const ArtifactKey& owner) const;
    std::size_t count_owned(const ArtifactKey& owner) const;
    CacheStats stats() const;

private:
    struct Entry {
        std::shared_ptr<const void> value;
        ArtifactKey key;
        ArtifactKey owner;
        std::uint64_t cost;
    };
    struct Released {
        std::weak_ptr<const void> value;
        ArtifactKey key;
        ArtifactKey owner;
    };

    // Under the lock: `value` may still be held elsewhere (a budget of 0 keeps nothing).
    void remember(const ArtifactKey& key, const ArtifactKey& owner, const std::shared_ptr<const void>& value) const;

    // Under the lock: room for `held` bytes, drawing from the pool as needed.
    bool reserve(std::uint64_t held) const;
    // Under the lock: hands back to the pool what `used_` no longer needs.
    void release_surplus() const;

    mutable std::mutex mutex_;
    mutable std::deque<Entry> entries_;  // least recently used first
    mutable std::vector<Released> released_;  // oldest first
    mutable std::uint64_t used_ = 0;
    mutable std::uint64_t borrowed_ = 0;  // drawn from the pool, above the floor
    const std::uint64_t floor_;
    const CachePool* const pool_;
    const std::uint64_t budget_;  // the floor and the whole pool
    mutable std::atomic<std::uint64_t> lookups_ = 0;
    mutable std::atomic<std::uint64_t> hits_ = 0;
    mutable std::atomic<std::uint64_t> stored_ = 0;
    mutable std::atomic<std::uint64_t> refused_ = 0;
    mutable std::atomic<std::uint64_t> evicted_ = 0;
};

}  // namespace detail

template <class T>
class ArtifactCache {
public:
    // `budget` in bytes, fixed for the cache's life.
    explicit ArtifactCache(std::uint64_t budget) : core_(budget, nullptr) {}
    // `floor` bytes of its own and, above them, what `pool` has free; the
    // pool must outlive the cache.
    ArtifactCache(std::uint64_t floor, const CachePool& pool) : core_(floor, &pool) {}

    // The most the cache may ever hold: its floor and the whole pool.
    std::uint64_t budget() const { return core_.budget(); }
    std::uint64_t floor() const { return core_.floor(); }
    CacheStats stats() const { return core_.stats(); }

    // The value under `key`, which becomes the most recently used; or the
    // value last evicted or refused under it while a holder keeps it; or null.
    std::shared_ptr<const T> get(const ArtifactKey& key) const {
        return std::static_pointer_cast<const T>(core_.get(key));
    }
    // Offers `value` at `cost` bytes. Refused when the cost is 0 or above the
    // budget, or above the floor and what the pool has free, or when the
    // pool has closed `owner`, evicting nothing; else replaces an entry under the same key and evicts the least
    // recently used entries until the cost fits and fewer than 256 remain.
    // `owner` names what the value was derived from (all zero: nothing).
    void put(const ArtifactKey& key, std::shared_ptr<const T> value, std::uint64_t cost,
             const ArtifactKey& owner = {}) const {
        core_.put(key, std::move(value), cost, owner);
    }
    // Drops the entry under `key`, if any (not counted as evicted).
    void erase(const ArtifactKey& key) const { core_.erase(key); }
    // Drops every entry put with `owner` (not counted as evicted); an owner
    // of all zeros drops nothing.
    void erase_owned(const ArtifactKey& owner) const { core_.erase_owned(owner); }
    // The entries put with `owner`, for tests and benchmarks.
    std::size_t count_owned(const ArtifactKey& owner) const { return core_.count_owned(owner); }

private:
    detail::CacheCore core_;
};

template <class T>
std::shared_ptr<const T> get_cached(const ArtifactCache<T>& cache, const ArtifactKey& key) {
    return cache.get(key);
}

template <class T>
void put_cached(const ArtifactCache<T>& cache, const ArtifactKey& key, std::shared_ptr<const T> value,
                std::uint64_t cost, const ArtifactKey& owner = {}) {
    cache.put(key, std::move(value), cost, owner);
}

using PcmCache = ArtifactCache<pcm::AudioBuffer>;

std::shared_ptr<const pcm::AudioBuffer> get_cached_pcm(const PcmCache& cache, const ArtifactKey& key);
void put_cached_pcm(const PcmCache& cache, const ArtifactKey& key, std::shared_ptr<const pcm::AudioBuffer> value,
                    std::uint64_t cost, const ArtifactKey& owner = {});
// At 4 bytes per sample, saturating (a saturated cost exceeds every budget).
void store_cached_pcm(const PcmCache& cache, const ArtifactKey& key, std::shared_ptr<const pcm::AudioBuffer> value,
                      const ArtifactKey& owner = {});

}  // namespace engine
