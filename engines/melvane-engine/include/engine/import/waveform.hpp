#pragma once
// The overview a take is drawn from: peak and RMS levels of a fixed number of
// bins over the whole take, finest level first.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

#include "engine/service/engine_fault.hpp"
#include "pcm/audio_buffer.hpp"
#include "pcm/frame_range.hpp"
#include "pcm/waveform_bins.hpp"
#include "playback/tracks/preview_channels.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

class EngineService;

inline constexpr std::uint64_t kMaxWaveformBins = 65536;

struct WaveformOverview {
    pcm::WaveformLevels levels;  // empty bins left out, then coarser merges down to one bin
    std::uint64_t frames_measured = 0;
    std::uint32_t sample_rate = 0;

    friend bool operator==(const WaveformOverview&, const WaveformOverview&) = default;
};

// [any-thread] The overview of `buffer` in at most `bins` bins (one per frame
// when it has fewer frames); planar buffers are read frame by frame. Errors:
// InvalidInput "waveform requires 1 to 65536 bins".
[[nodiscard]] std::expected<WaveformOverview, EngineFault> compute_waveform_peaks(const pcm::AudioBuffer& buffer,
                                                                                  std::uint64_t bins);

// The same for a preview: a mono one as its buffer, a split one with the bins
// of its channels interleaved (read in blocks, never copied whole). Errors:
// the same, then InvalidInput with check_preview_channels' text.
[[nodiscard]] std::expected<WaveformOverview, EngineFault> compute_waveform_peaks(
    const playback::PreviewChannels& preview, std::uint64_t bins);

// A preview's overview with the bins it was finished from, so that a newer
// preview that changed in a few stretches measures only the bins they reach.
struct PreviewOverview {
    WaveformOverview overview;
    pcm::WaveformBins bins;  // every frame accumulated
};

// [any-thread] compute_waveform_peaks of `preview`, kept with its bins.
// Errors: those of compute_waveform_peaks.
[[nodiscard]] std::expected<PreviewOverview, EngineFault> measure_preview_overview(
    const playback::PreviewChannels& preview, std::uint64_t bins);

// [any-thread] The overview of `preview` from `before`: the bins reaching
// into a `changed` range (frames of the preview) measured again, the others
// kept; the levels are those measure_preview_overview gives. A preview of
// another length or channel count is measured whole. Errors: those of
// measure_preview_overview.
[[nodiscard]] std::expected<PreviewOverview, EngineFault> remeasure_preview_overview(
    const PreviewOverview& before, const playback::PreviewChannels& preview,
    std::span<const pcm::FrameRange> changed);

// [job-thread] The overview of the file at `path`, streamed through the
// engine's importer without keeping its samples. A WAV, FLAC or AIFF file
// declaring its frame count is read once; any other is counted first and
// opened again, and must describe itself the same way both times. Errors, in order:
// InvalidInput "waveform requires 1 to 65536 bins" (before the file is
// opened), the importer's fault, the counting pass's faults, InvalidInput
// "waveform source changed between reads", InvalidInput "waveform source has
// no channels", the streaming pass's faults (Cancelled between packets).
[[nodiscard]] std::expected<WaveformOverview, EngineFault> build_waveform_overview(
    const EngineService& engine, const std::filesystem::path& path, std::uint64_t bins,
    const concurrency::CancelToken& token);

// The take waveform of the application: build_waveform_overview itself.
[[nodiscard]] inline std::expected<WaveformOverview, EngineFault> compute_take_waveform(
    const EngineService& engine, const std::filesystem::path& path, std::uint64_t bins,
    const concurrency::CancelToken& token) {
    return build_waveform_overview(engine, path, bins, token);
}

}  // namespace engine
