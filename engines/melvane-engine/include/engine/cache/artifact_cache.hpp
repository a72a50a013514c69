#pragma once
// Least-recently-used stores of shared derived values under ArtifactKeys,
// bounded by a byte budget and 256 entries. One kind of value per cache. Each
// cache has its own lock, held only for the queue work: a value is computed
// outside it, and two threads computing the same value both insert, the later
// replacing the earlier. Values are shared, so a handle outlives an evicted
// entry. Every operation is [any-thread] and never fails: an insertion that
// cannot allocate leaves the cache as it was.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "engine/cache/artifact_key.hpp"
#include "pcm/audio_buffer.hpp"

namespace engine {

inline constexpr std::size_t kMaxCacheEntries = 256;

// What a cache did since it was built, for tests and benchmarks; never read
// by the engine's own logic.
struct CacheStats {
    std::uint64_t lookups = 0;
    std::uint64_t hits = 0;
    std::uint64_t stored = 0;
    std::uint64_t refused = 0;  // cost 0 or above the budget
    std::uint64_t evicted = 0;  // pushed out to make room, replacements not counted
    std::uint64_t used_bytes = 0;
    std::size_t entries = 0;
};

namespace detail {

// The queue and its accounting over untyped shared values.
class CacheCore {
public:
    explicit CacheCore(std::uint64_t budget) : budget_(budget) {}
    CacheCore(const CacheCore&) = delete;
    CacheCore& operator=(const CacheCore&) = delete;

    std::uint64_t budget() const { return budget_; }
    std::shared_ptr<const void> get(const ArtifactKey& key) const;
    void put(const ArtifactKey& key, std::shared_ptr<const void> value, std::uint64_t cost) const;
    CacheStats stats() const;

private:
    struct Entry {
        std::shared_ptr<const void> value;
        ArtifactKey key;
        std::uint64_t cost;
    };

    mutable std::mutex mutex_;
    mutable std::deque<Entry> entries_;  // least recently used first
    mutable std::uint64_t used_ = 0;
    const std::uint64_t budget_;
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
    explicit ArtifactCache(std::uint64_t budget) : core_(budget) {}

    std::uint64_t budget() const { return core_.budget(); }
    CacheStats stats() const { return core_.stats(); }

    // The value under `key`, which becomes the most recently used; or null.
    std::shared_ptr<const T> get(const ArtifactKey& key) const {
        return std::static_pointer_cast<const T>(core_.get(key));
    }
    // Offers `value` at `cost` bytes. Refused when the cost is 0 or above the
    // budget; else replaces an entry under the same key and evicts the least
    // recently used entries until the cost fits and fewer than 256 remain.
    void put(const ArtifactKey& key, std::shared_ptr<const T> value, std::uint64_t cost) const {
        core_.put(key, std::move(value), cost);
    }

private:
    detail::CacheCore core_;
};

template <class T>
std::shared_ptr<const T> get_cached(const ArtifactCache<T>& cache, const ArtifactKey& key) {
    return cache.get(key);
}

template <class T>
void put_cached(const ArtifactCache<T>& cache, const ArtifactKey& key, std::shared_ptr<const T> value,
                std::uint64_t cost) {
    cache.put(key, std::move(value), cost);
}

using PcmCache = ArtifactCache<pcm::AudioBuffer>;

std::shared_ptr<const pcm::AudioBuffer> get_cached_pcm(const PcmCache& cache, const ArtifactKey& key);
void put_cached_pcm(const PcmCache& cache, const ArtifactKey& key, std::shared_ptr<const pcm::AudioBuffer> value,
                    std::uint64_t cost);
// At 4 bytes per sample, saturating (a saturated cost exceeds every budget).
void store_cached_pcm(const PcmCache& cache, const ArtifactKey& key, std::shared_ptr<const pcm::AudioBuffer> value);

// a x b, or the largest 64-bit value when the product does not fit.
constexpr std::uint64_t saturating_cost(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

}  // namespace engine
