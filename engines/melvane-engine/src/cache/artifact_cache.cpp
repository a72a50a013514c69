/*
 * Stores shared values by key in least recently used order, within a byte budget made of a private
 * floor and bytes borrowed from a pool that several caches can share. CacheCore keeps strong
 * references in entries_ and weak ones to evicted or refused values in released_, so a value
 * someone still holds can be found again. mutex_ guards both lists and the byte counts; the pool's
 * free count is atomic. To drop an owner's values for good, close the owner in the pool first and
 * then call erase_owned, because a put that began earlier may still be storing.
 */
#include "engine/cache/artifact_cache.hpp"

#include <algorithm>
#include <new>
#include <utility>

namespace engine {
bool CachePool::take(std::uint64_t bytes) const {
    std::uint64_t free = free_.load(std::memory_order_relaxed);
    do {
        if (free < bytes) return false;
    } while (!free_.compare_exchange_weak(free, free - bytes, std::memory_order_relaxed));
    return true;
}

void CachePool::close_owner(const ArtifactKey& owner) const {
    if (owner == ArtifactKey{}) return;
    // put holds this lock shared until it ends, so closing waits for the puts already past their
    // check, and later ones see the closed owner.
    const std::unique_lock lock(owners_lock_);
    if (std::ranges::find(closed_owners_, owner) == closed_owners_.end()) closed_owners_.push_back(owner);
}

void CachePool::reopen_owner(const ArtifactKey& owner) const {
    const std::unique_lock lock(owners_lock_);
    std::erase(closed_owners_, owner);
}

namespace detail {

CacheCore::CacheCore(std::uint64_t floor, const CachePool* pool)
    : floor_(floor), pool_(pool), budget_(pool == nullptr ? floor : saturating_add(floor, pool->capacity())) {}

std::shared_ptr<const void> CacheCore::get(const ArtifactKey& key) const {
    lookups_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
    if (found == entries_.end()) {
        // The newest one still held: a key that names a clip rather than its
        // inputs may have had several values, the latest the most useful.
        for (auto r = released_.rbegin(); r != released_.rend(); ++r) {
            if (!(r->key == key)) continue;
            // Counts as a hit but does not go back into entries_; it stays reachable only while
            // someone else holds it.
            if (std::shared_ptr<const void> held = r->value.lock()) {
                hits_.fetch_add(1, std::memory_order_relaxed);
                return held;
            }
        }
        return nullptr;
    }
    // Move it to the back without allocating: rotate the tail one step.
    std::rotate(found, std::next(found), entries_.end());
    hits_.fetch_add(1, std::memory_order_relaxed);
    return entries_.back().value;
}

void CacheCore::put(const ArtifactKey& key, std::shared_ptr<const void> value, std::uint64_t cost,
                    const ArtifactKey& owner) const {
    if (value == nullptr) {
        refused_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Held to the end, so that an owner closed meanwhile finds this value
    // stored and erases it, or refuses it.
    std::shared_lock<std::shared_mutex> owners;
    // Taken before mutex_ and shared, so puts do not block one another here. A default key means
    // no owner and skips the check.
    if (pool_ != nullptr && !(owner == ArtifactKey{})) {
        owners = std::shared_lock(pool_->owners_lock_);
        if (std::ranges::find(pool_->closed_owners_, owner) != pool_->closed_owners_.end()) {
            refused_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    std::lock_guard lock(mutex_);
    // The cost must fit once every other entry is gone; else nothing changes.
    if (cost == 0 || cost > budget_ || !reserve(cost)) {
        remember(key, owner, value);
        refused_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Append first: if that cannot allocate, nothing has changed yet.
    try {
        entries_.push_back(Entry{std::move(value), key, owner, cost});
    } catch (const std::bad_alloc&) {
        // Gives back what reserve has just borrowed for an entry that was not stored.
        release_surplus();
        refused_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const auto newest = std::prev(entries_.end());
    // The search stops before the newest entry, which has the same key. A replaced value is not
    // counted as evicted.
    if (const auto same = std::find_if(entries_.begin(), newest, [&](const Entry& e) { return e.key == key; });
        same != newest) {
        used_ -= same->cost;
        entries_.erase(same);
    }
    // Otherwise an older value under this key could come back from a lookup once the new one is
    // gone.
    std::erase_if(released_, [&](const Released& r) { return r.key == key; });
    // Every entry but the new one is a candidate, oldest first.
    while (entries_.size() > 1 && (entries_.size() - 1 >= kMaxCacheEntries || !reserve(saturating_add(used_, cost)))) {
        used_ -= entries_.front().cost;
        // Must come before pop_front, while the strong reference still exists.
        remember(entries_.front().key, entries_.front().owner, entries_.front().value);
        entries_.pop_front();
        evicted_.fetch_add(1, std::memory_order_relaxed);
    }
    used_ += cost;
    release_surplus();
    stored_.fetch_add(1, std::memory_order_relaxed);
}

void CacheCore::erase(const ArtifactKey& key) const {
    std::shared_ptr<const void> dropped;  // freed after the lock
    std::lock_guard lock(mutex_);
    // Also forgets the weak references, so the key misses even if a caller still holds the value.
    std::erase_if(released_, [&](const Released& r) { return r.key == key; });
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
    if (found == entries_.end()) return;
    dropped = std::move(found->value);
    used_ -= found->cost;
    entries_.erase(found);
    release_surplus();
}

void CacheCore::erase_owned(const ArtifactKey& owner) const {
    if (owner == ArtifactKey{}) return;
    std::lock_guard lock(mutex_);
    std::erase_if(released_, [&](const Released& r) { return r.owner == owner; });
    // std::remove_if keeps the order of what stays, without allocating.
    const auto dropped = std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        if (!(e.owner == owner)) return false;
        // std::remove_if applies its predicate exactly once to an element, so a cost is subtracted
        // once.
        used_ -= e.cost;
        return true;
    });
    entries_.erase(dropped, entries_.end());
    release_surplus();
}

void CacheCore::remember(const ArtifactKey& key, const ArtifactKey& owner,
                         const std::shared_ptr<const void>& value) const {
    if (budget_ == 0) return;
    // Clears out dead references first, so that a live one is pushed out only when the list is
    // full of live ones.
    std::erase_if(released_, [](const Released& r) { return r.value.expired(); });
    try {
        if (released_.size() >= kMaxReleasedEntries) released_.erase(released_.begin());
        released_.push_back(Released{value, key, owner});
    } catch (const std::bad_alloc&) {
        // Not found again: a later lookup misses.
    }
}

std::size_t CacheCore::count_owned(const ArtifactKey& owner) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::ranges::count(entries_, owner, &Entry::owner));
}

bool CacheCore::reserve(std::uint64_t held) const {
    // Takes the total the cache wants to hold, not an increase. With a floor of 100, 30 already
    // borrowed and 150 wanted, it takes 20 more; on failure borrowed_ stays as it was. The caller
    // holds mutex_.
    const std::uint64_t above = held > floor_ ? held - floor_ : 0;
    if (above <= borrowed_) return true;
    if (pool_ == nullptr || !pool_->take(above - borrowed_)) return false;
    borrowed_ = above;
    return true;
}

void CacheCore::release_surplus() const {
    // The reverse of reserve: with a floor of 100, 130 used and 50 borrowed, 20 go back to the
    // pool.
    const std::uint64_t above = used_ > floor_ ? used_ - floor_ : 0;
    if (borrowed_ <= above) return;
    pool_->give(borrowed_ - above);
    borrowed_ = above;
}

CacheStats CacheCore::stats() const {
    CacheStats stats;
    stats.lookups = lookups_.load(std::memory_order_relaxed);
    stats.hits = hits_.load(std::memory_order_relaxed);
    stats.stored = stored_.load(std::memory_order_relaxed);
    stats.refused = refused_.load(std::memory_order_relaxed);
    stats.evicted = evicted_.load(std::memory_order_relaxed);
    // The counters above are read without the lock, so they may differ by a few operations from
    // the sizes below.
    std::lock_guard lock(mutex_);
    stats.used_bytes = used_;
    stats.entries = entries_.size();
    return stats;
}

}  // namespace detail

std::shared_ptr<const pcm::AudioBuffer> get_cached_pcm(const PcmCache& cache, const ArtifactKey& key) {
    return get_cached(cache, key);
}

void put_cached_pcm(const PcmCache& cache, const ArtifactKey& key, std::shared_ptr<const pcm::AudioBuffer> value,
                    std::uint64_t cost, const ArtifactKey& owner) {
    put_cached(cache, key, std::move(value), cost, owner);
}

void store_cached_pcm(const PcmCache& cache, const ArtifactKey& key, std::shared_ptr<const pcm::AudioBuffer> value,
                      const ArtifactKey& owner) {
    // Read before the move below, which leaves value null.
    const std::uint64_t samples = value == nullptr ? 0 : value->samples.size();
    put_cached_pcm(cache, key, std::move(value), saturating_cost(4, samples), owner);
}

}  // namespace engine
