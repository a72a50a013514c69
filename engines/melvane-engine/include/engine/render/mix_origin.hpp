#pragma once
// A project range's last mix, kept without its audio: reached again while its
// reader still holds it, and only for the very stems it was mixed from.
// [job-thread]

#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "engine/cache/artifact_cache.hpp"
#include "engine/cache/artifact_key.hpp"
#include "engine/render/render_stems.hpp"
#include "engine/service/engine_fault.hpp"
#include "pcm/audio_buffer.hpp"
#include "pcm/frame_range.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

// The value of the `mix_origins` cache.
struct MixOrigin {
    struct Stem {
        std::weak_ptr<const pcm::AudioBuffer> pcm;
        std::int64_t position = 0;
        float gain = 1.0f;
        float pan = 0.0f;
    };
    std::weak_ptr<const pcm::AudioBuffer> mix;
    std::vector<Stem> stems;  // in mixing order
    double gain = 1.0;
    double peak = 0.0;
    std::uint64_t clipped_samples = 0;
};

// 96 + 40 per stem.
std::uint64_t mix_origin_cost(const MixOrigin& origin);

// A mixdown whose audio is shared with its readers.
struct SharedMixdown {
    std::shared_ptr<const pcm::AudioBuffer> audio;
    double peak = 0.0;
    double gain = 1.0;
    std::uint64_t clipped_samples = 0;
};

// The mix that `origins` keeps under `key` when it was mixed from these very
// stems (the same buffers, still alive, at the same positions, gains and pans,
// in the same order) and a reader still holds it; else mix_render_stems over
// `range`, kept under `key`. `key` names the range and rate
// (digest_mix_origin_key); `owner` is the project's (project_cache_owner). Errors: mix_render_stems's; Cancelled when
// the token is set before a kept mix is returned.
[[nodiscard]] std::expected<SharedMixdown, EngineFault> mix_render_stems_kept(
    const ArtifactCache<MixOrigin>& origins, const ArtifactKey& key, const ArtifactKey& owner,
    const RenderMixInputs& inputs, pcm::FrameRange range, const concurrency::CancelToken& token);

}  // namespace engine
