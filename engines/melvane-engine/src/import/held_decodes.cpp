/*
 * Finds decoded buffers by key through weak references, so a buffer that someone still owns can be
 * shared again without this list keeping it alive. Lookups and inserts take the same lock.
 */
#include "engine/import/held_decodes.hpp"

#include <algorithm>

namespace engine {

std::shared_ptr<const pcm::AudioBuffer> HeldDecodes::find(const ArtifactKey& key) const {
    std::lock_guard guard(lock_);
    for (const Entry& entry : entries_) {
        if (entry.key == key) {
            if (auto held = entry.buffer.lock()) return held;
        }
    }
    return nullptr;
}

void HeldDecodes::remember(const ArtifactKey& key, const std::shared_ptr<const pcm::AudioBuffer>& buffer) const {
    std::lock_guard guard(lock_);
    // Expired entries are swept on insert, since find merely passes over them; removing the same
    // key keeps one entry per key.
    std::erase_if(entries_, [&](const Entry& entry) { return entry.buffer.expired() || entry.key == key; });
    entries_.push_back({key, buffer});
}

}  // namespace engine
