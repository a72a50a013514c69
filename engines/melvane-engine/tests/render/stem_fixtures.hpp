#pragma once
// Small stems and a recording insert registry for the mix and insert tests.
// Test code only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/insert_pass.hpp"
#include "pcm/audio_buffer.hpp"

namespace engine::testing {

// Mono or stereo PCM of `frames` frames at `rate`, sample i = scale x (i + 1).
inline std::shared_ptr<const pcm::AudioBuffer> ramp_pcm(std::uint64_t frames, bool stereo, float scale,
                                                        std::uint32_t rate = 48000) {
    pcm::AudioBuffer buffer;
    buffer.layout = stereo ? pcm::ChannelLayout::stereo() : pcm::ChannelLayout::mono();
    buffer.sample_rate = rate;
    const std::uint64_t channels = stereo ? 2 : 1;
    for (std::uint64_t i = 0; i < frames * channels; ++i) buffer.samples.push_back(scale * static_cast<float>(i + 1));
    return std::make_shared<const pcm::AudioBuffer>(std::move(buffer));
}

// Per track: an identity insert, one that yields nothing, one whose export
// fails, or a bypassed one; a track it does not list has no insert. Every
// offline and export call is recorded.
class TestInsertRegistry final : public InsertRegistry {
public:
    enum class Insert { Identity, Nothing, FailingExport, Bypassed };

    std::map<TrackId, Insert> inserts;
    std::vector<TrackId> offline_calls;
    std::vector<TrackId> export_calls;
    std::vector<pcm::AudioBuffer> received;  // the group mixes, in call order

    bool is_track_insert_enabled(const TrackId& track) override {
        const auto found = inserts.find(track);
        return found != inserts.end() && found->second != Insert::Bypassed;
    }

    std::optional<pcm::AudioBuffer> run_offline_insert_chain(const TrackId& track,
                                                             const pcm::AudioBuffer& stereo) override {
        offline_calls.push_back(track);
        received.push_back(stereo);
        return processed(track, stereo);
    }

    std::expected<std::optional<pcm::AudioBuffer>, EngineFault> export_through_insert(
        const TrackId& track, const pcm::AudioBuffer& stereo) override {
        export_calls.push_back(track);
        received.push_back(stereo);
        const auto found = inserts.find(track);
        if (found != inserts.end() && found->second == Insert::FailingExport) {
            return std::unexpected(EngineFault{EngineFault::Io{
                platform::IoError::other("Could not prepare track vocal insert for export (no snapshot)")}});
        }
        return processed(track, stereo);
    }

private:
    std::optional<pcm::AudioBuffer> processed(const TrackId& track, const pcm::AudioBuffer& stereo) const {
        const auto found = inserts.find(track);
        if (found == inserts.end() || found->second == Insert::Nothing) return std::nullopt;
        return stereo;
    }
};

}  // namespace engine::testing
