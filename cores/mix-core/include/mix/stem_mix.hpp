#pragma once
// Stems (mono or stereo PCM placed on a mix timeline) mixed to one interleaved
// stereo buffer over a window, with fader, pan, mute and solo per stem and an
// optional peak ceiling that scales the whole mix down.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "mix/mixdown_error.hpp"
#include "mix/stem_settings.hpp"
#include "pcm/audio_buffer.hpp"
#include "sync/cancel_token.hpp"
#include "sync/worker_pool.hpp"

namespace mix {

struct MixStem {
    std::shared_ptr<const pcm::AudioBuffer> audio;  // read only, shared with other readers
    std::int64_t offset_frames = 0;                 // mix frame of the stem's first frame; may be negative
    float fader = 1.0f;                             // linear gain, 0..=16
    float pan = 0.0f;                               // -1 (left) ..= 1 (right)
    bool mute = false;
    bool solo = false;  // when any unmuted stem is soloed, only soloed stems sound
};

struct StemMix {
    std::span<const MixStem> stems;     // in mixing order
    std::optional<float> peak_ceiling;  // largest absolute output sample, 0 < ceiling <= 1
    std::uint64_t start_frame = 0;      // the window [start, end) in mix frames
    std::uint64_t end_frame = 0;
    std::uint64_t memory_budget_bytes = 0;  // most bytes the output may take
    std::uint32_t sample_rate = 0;          // Hz; every sounding stem must have it
    // Asked for a pool only by a mixdown without a ceiling long enough to run
    // in blocks, just before they start, and held until they end; null, or a
    // null answer, mixes serially. Every output frame depends only on the
    // stems at it, so the blocks give the serial bytes. The blocks meet every
    // mixed stem sample, so only the samples outside the window are checked
    // apart; the errors are the serial mix's.
    std::function<std::shared_ptr<concurrency::WorkerPool>()> lend_pool = nullptr;
};

struct MixdownOutput {
    pcm::AudioBuffer audio;            // stereo, interleaved, end - start frames at the mix rate
    double peak = 0.0;                 // largest absolute sample before the ceiling gain
    double gain = 1.0;                 // ceiling / peak when the peak exceeded the ceiling, else 1
    std::uint64_t clipped_samples = 0;  // samples (left and right apart) above 1.0 before the gain
};

// [job thread] Mixes in 2048-frame blocks through a 64-bit float scratch.
// Gains per stem: sqrt(1 -+ pan) * m * fader for left and right, m = 1/sqrt(2)
// for mono and 1 for stereo stems. Request checks come before any PCM is
// read: Capacity (end < start, or 2 * (end - start) > budget / 4), Ceiling,
// Controls; then each sounding stem's PCM (Audio). `token` is tested before
// every stem and every block (Cancelled). Numeric only without a ceiling, whose
// second pass replaces the range check.
[[nodiscard]] std::expected<MixdownOutput, MixdownError> render_mixdown(const StemMix& request,
                                                                        const concurrency::CancelToken& token);

}  // namespace mix
