#pragma once
// The stems a project render mixes, the one mixdown step that turns them into
// stereo (the final mix, each track group of the insert pass and the measuring
// pass all use it), and the measuring pass over a second range. [job-thread]

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>

#include "engine/service/engine_fault.hpp"
#include "mix/stem_mix.hpp"
#include "pcm/audio_buffer.hpp"
#include "pcm/frame_range.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

class RenderPool;

// One rendered piece waiting to be mixed.
struct RenderStem {
    std::shared_ptr<const pcm::AudioBuffer> pcm;  // mono or stereo at the render rate, shared
    std::int64_t position = 0;                    // render-clock frame of its first frame
    float gain = 1.0f;                            // linear, 0..=16
    float pan = 0.0f;                             // -1 (left) ..= 1 (right)
};

// What the render hands to every mixdown of its stems.
struct RenderMixInputs {
    std::uint32_t sample_rate = 0;  // the render rate, Hz
    std::span<const RenderStem> stems;
    std::uint64_t memory_budget_bytes = 0;  // the engine's pcm_import_limit_bytes
    const RenderPool* pool = nullptr;       // a long mixdown runs in blocks on it; null: serially
};

// The stems over `range` at the render rate, without a peak ceiling. Errors:
// Cancelled when the token is set before or after the mixdown, Mix for a
// mixdown failure (Capacity when 16 bytes per frame exceed the budget's
// share, Audio, Controls, Numeric).
[[nodiscard]] std::expected<mix::MixdownOutput, EngineFault> mix_render_stems(const RenderMixInputs& inputs,
                                                                              pcm::FrameRange range,
                                                                              const concurrency::CancelToken& token);

// The peak (before any ceiling gain) and the count of samples above full scale.
struct MixMeasure {
    double peak = 0.0;
    std::uint64_t clipped_samples = 0;

    friend bool operator==(const MixMeasure&, const MixMeasure&) = default;
};

// Without a range: nothing measured, nothing mixed. With one: mix_render_stems
// over it, keeping only the peak and the count; the mixed PCM is released.
// Errors: mix_render_stems's.
[[nodiscard]] std::expected<std::optional<MixMeasure>, EngineFault> measure_mix_range(
    std::optional<pcm::FrameRange> range, const RenderMixInputs& inputs, const concurrency::CancelToken& token);

}  // namespace engine
