#pragma once
// Decoded takes that some holder still keeps, found again by their decode key
// while the decoded-audio cache cannot keep them (a take above its budget):
// a render in windows holds its takes once instead of decoding them per window.

#include <memory>
#include <mutex>
#include <vector>

#include "engine/cache/artifact_key.hpp"
#include "pcm/audio_buffer.hpp"

namespace engine {

class HeldDecodes {
public:
    // [any-thread] The buffer decoded under `key` while a holder keeps it, else null.
    std::shared_ptr<const pcm::AudioBuffer> find(const ArtifactKey& key) const;
    // [any-thread] Remembers `buffer` under `key` without keeping it alive;
    // entries whose buffers are gone are dropped here.
    void remember(const ArtifactKey& key, const std::shared_ptr<const pcm::AudioBuffer>& buffer) const;

private:
    struct Entry {
        ArtifactKey key;
        std::weak_ptr<const pcm::AudioBuffer> buffer;
    };
    mutable std::mutex lock_;
    mutable std::vector<Entry> entries_;
};

}  // namespace engine
