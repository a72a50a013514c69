#pragma once
// Formant shifting of a selection of source audio: the processing geometry
// and plan of one rate, the block arithmetic that tells which source a
// selection needs and which output a change can alter, and the drivers that
// run the envelope stage on chunks of whole blocks.
//
// Positions are frames on one timeline of the source recording, [0, total);
// a source buffer holds the frames [offset, offset + its frame count).
//
// Sections: geometry and plan; block arithmetic; processing.

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "fft/invertible_stft.hpp"
#include "fx/formant_envelope.hpp"
#include "fx/formant_shift_error.hpp"
#include "fx/formant_shift_settings.hpp"
#include "pcm/audio_buffer.hpp"
#include "sync/cancel_token.hpp"

namespace fx {

// ---- geometry and plan -----------------------------------------------------------

struct FormantGeometry {
    std::uint64_t frame_size = 0;  // N: smallest power of two >= floor(rate x 42 / 1000)
    std::uint64_t hop = 0;         // N / 4
    std::uint64_t context = 0;     // N: frames of context on each side of a chunk

    friend bool operator==(const FormantGeometry&, const FormantGeometry&) = default;
};

// Built once per rate, then only read; shared by concurrent calls. [any-thread]
struct FormantPlan {
    fft::InvertibleStft stft;  // N, hop N/4, periodic sine window
    EnvelopeShifter envelope;
    std::uint64_t frame_size = 0;
    std::uint64_t hop = 0;
    std::uint32_t sample_rate = 0;  // Hz

    FormantGeometry geometry() const noexcept { return {frame_size, hop, frame_size}; }
};

// Rate in Hz. Error: SampleRate outside 8000..192000.
[[nodiscard]] std::expected<FormantGeometry, FormantError> formant_frame_geometry(std::uint32_t sample_rate);

// The plan with the default options: 100 Hz to min(0.48 x rate, 6400) Hz,
// 3.5 ms lifter, 15 dB gain limit. Errors as build_formant_plan.
[[nodiscard]] std::expected<FormantPlan, FormantError> new_formant_plan(std::uint32_t sample_rate);

// Errors: SampleRate; EnvelopeOptions unless 0 <= min_hz < max_hz <= rate / 2,
// 0.25 <= lifter_ms <= 5 and 0.5 <= gain_limit_db <= 24 (NaN fails);
// Transform when a transform cannot be planned.
[[nodiscard]] std::expected<FormantPlan, FormantError> build_formant_plan(std::uint32_t sample_rate,
                                                                          const EnvelopeOptions& options);

// ---- block arithmetic --------------------------------------------------------------

// Frames per block, 32 hops. Error: Capacity when the hop is 0 or 32 x hop overflows.
[[nodiscard]] std::expected<std::uint64_t, FormantError> formant_block_frames(const FormantGeometry& geometry);

// Source frames [from, to) that processing [start, end) reads: its whole
// blocks and one frame of context each side, within [0, total); [end, end)
// for an empty selection. Errors: Range (end > total or start > end), Capacity.
[[nodiscard]] std::expected<std::pair<std::uint64_t, std::uint64_t>, FormantError> formant_block_range(
    const FormantGeometry& geometry, std::uint64_t total, std::uint64_t start, std::uint64_t end);

// Output frames [from, to) whose blocks see a change of settings inside
// [start, end) through their context. Errors as formant_block_range.
[[nodiscard]] std::expected<std::pair<std::uint64_t, std::uint64_t>, FormantError> formant_affected_range(
    const FormantGeometry& geometry, std::uint64_t total, std::uint64_t start, std::uint64_t end);

// ---- processing -----------------------------------------------------------------------

// The settings of every frame, or the settings in force at a timeline position.
using FormantSettingsSource = std::variant<FormantSettings, std::function<FormantSettings(std::uint64_t position)>>;

// A new buffer of end - start frames with the source's layout, rate and
// `planar` flag: the selection with its formants shifted. The source must be
// mono or stereo at the plan's rate and cover formant_block_range of the
// selection; it is not modified. Re-entrant; cancellation is checked before
// and between chunks and, for mono, before every frame.
// Errors: Cancelled, SourceFormat, Range, Capacity, Settings (a position's
// settings), SignalAmplitude, Transform. [any-thread]
[[nodiscard]] std::expected<pcm::AudioBuffer, FormantError> process_formant_region(
    const FormantPlan& plan, const pcm::AudioBuffer& source, std::uint64_t source_offset, std::uint64_t total,
    std::uint64_t start, std::uint64_t end, const FormantSettingsSource& settings,
    const concurrency::CancelToken& cancel);

// process_formant_region with one setting for the whole selection.
[[nodiscard]] std::expected<pcm::AudioBuffer, FormantError> process_voice_formant_region(
    const FormantPlan& plan, const pcm::AudioBuffer& source, std::uint64_t source_offset, std::uint64_t total,
    std::uint64_t start, std::uint64_t end, const FormantSettings& settings, const concurrency::CancelToken& cancel);

// One chunk: the source frames [chunk_start, chunk_end) of the buffer,
// shifted inside [region_start, region_end) (relative to the chunk) by
// `curve` (semitones, one value per hop from the chunk's first frame).
// Returns one vector per processed channel (two for stereo and for
// `Channels` layouts of more than one channel, which use their first two),
// each of the chunk's length. Errors: Range (chunk outside the buffer or
// region outside the chunk), SignalAmplitude (a sample nonfinite or above
// the largest float / (256 N), or a nonfinite result), Cancelled (mono
// only), Transform.
[[nodiscard]] std::expected<std::vector<std::vector<float>>, FormantError> process_formant_block(
    const pcm::AudioBuffer& source, std::uint64_t chunk_start, std::uint64_t chunk_end, std::uint64_t region_start,
    std::uint64_t region_end, std::span<const float> curve, const FormantPlan& plan,
    const concurrency::CancelToken& cancel);

// Writes frames [region_start, region_end) of the timeline from `channels`
// (which start at chunk_start) into `output`, which holds the selection
// [start, end). Frames or channels outside either side are skipped.
void store_processed_channels(pcm::AudioBuffer& output, const std::vector<std::vector<float>>& channels,
                              std::uint64_t start, std::uint64_t end, std::uint64_t region_start,
                              std::uint64_t region_end, std::uint64_t chunk_start);

}  // namespace fx
