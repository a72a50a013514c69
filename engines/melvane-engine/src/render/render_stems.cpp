/*
 * Mixes rendered stems over a frame range, or reduces such a mix to its peak and clip count. Each
 * stem is wrapped for the mixdown, which runs on whatever pool the conversion lends, and its
 * faults become engine faults. Measuring runs the full mix and drops the audio.
 */
#include "engine/render/render_stems.hpp"

#include <vector>

#include "engine/render/pooled_conversion.hpp"

namespace engine {

std::expected<mix::MixdownOutput, EngineFault> mix_render_stems(const RenderMixInputs& inputs, pcm::FrameRange range,
                                                                const concurrency::CancelToken& token) {
    if (token.is_cancelled()) return std::unexpected(EngineFault::cancelled());
    std::vector<mix::MixStem> stems;
    stems.reserve(inputs.stems.size());
    for (const RenderStem& stem : inputs.stems) {
        // Mute and solo are fixed to false, so whoever fills the inputs must leave out stems that
        // should be silent.
        stems.push_back(mix::MixStem{.audio = stem.pcm,
                                     .offset_frames = stem.position,
                                     .fader = stem.gain,
                                     .pan = stem.pan,
                                     .mute = false,
                                     .solo = false});
    }
    const mix::StemMix request{
        .stems = stems,
        .peak_ceiling = std::nullopt,
        .start_frame = range.start,
        .end_frame = range.end,
        .memory_budget_bytes = inputs.memory_budget_bytes,
        .sample_rate = inputs.sample_rate,
        .lend_pool = render_pool_conversion(inputs.pool).lend_pool,
    };
    auto mixed = mix::render_mixdown(request, token);
    // Tested before the mixdown's own result, so a cancelled run reports cancellation even if the
    // mixdown returned audio or another error.
    if (token.is_cancelled()) return std::unexpected(EngineFault::cancelled());
    if (!mixed) return std::unexpected(to_engine_fault(mixed.error()));
    return std::move(*mixed);
}

std::expected<std::optional<MixMeasure>, EngineFault> measure_mix_range(std::optional<pcm::FrameRange> range,
                                                                        const RenderMixInputs& inputs,
                                                                        const concurrency::CancelToken& token) {
    // A missing range is a success without a measure, not a fault.
    if (!range) return std::optional<MixMeasure>{};
    auto mixed = mix_render_stems(inputs, *range, token);
    if (!mixed) return std::unexpected(std::move(mixed.error()));
    return std::optional<MixMeasure>{MixMeasure{mixed->peak, mixed->clipped_samples}};
}

}  // namespace engine
