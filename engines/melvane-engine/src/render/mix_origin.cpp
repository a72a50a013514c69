/*
 * Mixes stems and reuses an earlier mixdown when the same stems come round again. A kept record
 * holds only weak references to the mix and to each stem's samples, beside the position, gain and
 * pan they were mixed with, so it serves only while someone else still holds that audio. When no
 * record matches, the stems are mixed anew and a fresh record goes in under the same key.
 */
#include "engine/render/mix_origin.hpp"

#include <utility>

namespace engine {

namespace {

bool mixed_from(const MixOrigin& origin, std::span<const RenderStem> stems) {
    // Stems are compared index by index, so the same stems in another order do not match.
    if (origin.stems.size() != stems.size()) return false;
    for (std::size_t i = 0; i < stems.size(); ++i) {
        const MixOrigin::Stem& kept = origin.stems[i];
        const RenderStem& stem = stems[i];
        // A live buffer at the same address is the same buffer, so the same samples.
        if (stem.pcm == nullptr || kept.pcm.lock() != stem.pcm) return false;
        if (kept.position != stem.position || kept.gain != stem.gain || kept.pan != stem.pan) return false;
    }
    return true;
}

}  // namespace

// The cost grows with the stem count alone; the samples are not charged, as the record does not
// keep them alive.
std::uint64_t mix_origin_cost(const MixOrigin& origin) {
    return saturating_add(96, saturating_cost(40, origin.stems.size()));
}

std::expected<SharedMixdown, EngineFault> mix_render_stems_kept(const ArtifactCache<MixOrigin>& origins,
                                                                const ArtifactKey& key, const ArtifactKey& owner,
                                                                const RenderMixInputs& inputs, pcm::FrameRange range,
                                                                const concurrency::CancelToken& token) {
    if (const std::shared_ptr<const MixOrigin> origin = origins.get(key)) {
        std::shared_ptr<const pcm::AudioBuffer> mix = origin->mix.lock();
        if (mix != nullptr && mixed_from(*origin, inputs.stems)) {
            // A hit never reaches the mixer, which is what gets the token otherwise, so
            // cancellation is checked here.
            if (token.is_cancelled()) return std::unexpected(EngineFault::cancelled());
            return SharedMixdown{std::move(mix), origin->peak, origin->gain, origin->clipped_samples};
        }
    }
    auto mixed = mix_render_stems(inputs, range, token);
    if (!mixed) return std::unexpected(std::move(mixed.error()));
    SharedMixdown out{std::make_shared<const pcm::AudioBuffer>(std::move(mixed->audio)), mixed->peak, mixed->gain,
                      mixed->clipped_samples};
    auto kept = std::make_shared<MixOrigin>();
    kept->mix = out.audio;
    kept->stems.reserve(inputs.stems.size());
    for (const RenderStem& stem : inputs.stems) kept->stems.push_back({stem.pcm, stem.position, stem.gain, stem.pan});
    kept->gain = out.gain;
    kept->peak = out.peak;
    kept->clipped_samples = out.clipped_samples;
    // Worked out before the put, because that call moves the record away.
    const std::uint64_t cost = mix_origin_cost(*kept);
    origins.put(key, std::move(kept), cost, owner);
    return out;
}

}  // namespace engine
