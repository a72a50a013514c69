/*
 * Builds waveform overviews with a chosen number of bins from a decoded buffer, from preview
 * channels or straight from a file. A full measurement checks the bin count, makes bins for a
 * known number of frames, feeds them interleaved samples and finishes them. Since the total must
 * be known beforehand, the file route may read its source twice. The preview route also returns
 * the unfinished bins, so that a later edit needs only the bins it touched measured again.
 */
#include "engine/import/waveform.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/import/audio_import.hpp"
#include "engine/service/engine_service.hpp"
#include "pcm/source_passes.hpp"

namespace engine {

namespace {

std::expected<void, EngineFault> check_bin_count(std::uint64_t bins) {
    if (bins == 0 || bins > kMaxWaveformBins) {
        return std::unexpected(EngineFault::invalid_input("waveform requires 1 to 65536 bins"));
    }
    return {};
}

std::expected<pcm::WaveformBins, EngineFault> make_bins(std::uint64_t frames, std::uint64_t bins,
                                                        std::uint64_t channels) {
    auto made = pcm::new_waveform_bins(frames, bins, channels);
    if (!made) return std::unexpected(EngineFault::invalid_input(std::string(pcm::message(made.error()))));
    return *std::move(made);
}

// Frame after frame, channel after channel.
std::vector<float> interleaved_copy(const pcm::AudioBuffer& buffer, std::uint64_t channels, std::uint64_t frames) {
    // Turns L0 L1 L2 R0 R1 R2 into L0 R0 L1 R1 L2 R2: with two channels and three frames, R0 moves
    // from index 3 to index 1.
    std::vector<float> out(frames * channels);
    for (std::uint64_t c = 0; c < channels; ++c) {
        for (std::uint64_t f = 0; f < frames; ++f) out[f * channels + c] = buffer.samples[c * frames + f];
    }
    return out;
}

// The declared frame count when the decoder holds the stream to it (WAV,
// FLAC, AIFF); an MP3 or Ogg count is the library's estimate and is counted.
std::optional<std::uint64_t> checked_frame_count(const codec::SourceDescription& description) {
    switch (description.container_kind) {
        case codec::ContainerKind::Wav:
        case codec::ContainerKind::Flac:
        case codec::ContainerKind::Aiff:
            return description.declared_frames;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::expected<WaveformOverview, EngineFault> compute_waveform_peaks(const pcm::AudioBuffer& buffer,
                                                                    std::uint64_t bins) {
    if (auto checked = check_bin_count(bins); !checked) return std::unexpected(checked.error());
    std::uint64_t channels = buffer.layout.channel_count();
    // A layout without channels is treated as mono, which keeps the division below defined.
    if (channels == 0) channels = 1;
    const std::uint64_t frames = buffer.samples.size() / channels;
    auto made = make_bins(frames, bins, channels);
    if (!made) return std::unexpected(made.error());
    // Samples that do not fill a frame are left out: seven stereo samples give three frames, so
    // six are read.
    std::span<const float> samples(buffer.samples.data(), frames * channels);
    // Declared outside the branch because `samples` may point into it until the levels are
    // accumulated. Data that is already interleaved is read in place, without a copy.
    std::vector<float> interleaved;
    if (channels > 1 && buffer.planar) {
        interleaved = interleaved_copy(buffer, channels, frames);
        samples = interleaved;
    }
    pcm::accumulate_waveform_levels(*made, samples);
    return WaveformOverview{pcm::finish_waveform_bins(*std::move(made)), frames, buffer.sample_rate};
}

namespace {

// Preview frames [first, end) into `bins`, page by page, the channels of a
// split preview interleaved again.
void accumulate_preview(pcm::WaveformBins& bins, const playback::PreviewChannels& preview, std::uint64_t first,
                        std::uint64_t end) {
    constexpr std::uint64_t kBlockFrames = 4096;
    std::vector<float> left(kBlockFrames);
    std::vector<float> right(kBlockFrames);
    std::vector<float> block;
    block.reserve(2 * kBlockFrames);
    // The last page may be short: 10000 frames are read as 4096, 4096 and 1808.
    for (std::uint64_t start = first; start < end; start += kBlockFrames) {
        const auto n = static_cast<std::size_t>(std::min(kBlockFrames, end - start));
        (void)preview.left->read(start, std::span(left).first(n));
        // A preview that is not split has its single channel in `left`, which can be fed without
        // interleaving.
        if (!preview.split()) {
            pcm::accumulate_waveform_levels(bins, std::span<const float>(left).first(n));
            continue;
        }
        (void)preview.right->read(start, std::span(right).first(n));
        block.clear();
        for (std::size_t f = 0; f < n; ++f) block.insert(block.end(), {left[f], right[f]});
        pcm::accumulate_waveform_levels(bins, block);
    }
}

// Bin k of `bins` covers [ceil(k T / B), ceil((k + 1) T / B)).
std::uint64_t bin_start(const pcm::WaveformBins& bins, std::uint64_t k) {
    // With T = 10 and B = 4 the bins start at 0, 3, 5 and 8; for k = 1, (10 + 3) / 4 gives 3. The
    // 128-bit product keeps long previews from overflowing. These edges must agree with those used
    // by the accumulation, or a remeasured bin would cover other frames than before.
    const unsigned __int128 t = bins.total_frames;
    const std::uint64_t b = bins.bins.size();
    return static_cast<std::uint64_t>((t * k + b - 1) / b);
}

PreviewOverview finished(pcm::WaveformBins bins, const playback::PreviewChannels& preview) {
    // Finishes a copy, because the unfinished bins are returned too and serve as the start of the
    // next remeasurement.
    WaveformOverview overview{pcm::finish_waveform_bins(bins), preview.frame_count(), preview.sample_rate()};
    return PreviewOverview{std::move(overview), std::move(bins)};
}

}  // namespace

std::expected<PreviewOverview, EngineFault> measure_preview_overview(const playback::PreviewChannels& preview,
                                                                     std::uint64_t bins) {
    if (auto checked = check_bin_count(bins); !checked) return std::unexpected(checked.error());
    if (auto checked = playback::check_preview_channels(preview); !checked) {
        return std::unexpected(to_engine_fault(std::move(checked.error())));
    }
    auto made = make_bins(preview.frame_count(), bins, preview.split() ? 2 : 1);
    if (!made) return std::unexpected(made.error());
    accumulate_preview(*made, preview, 0, preview.frame_count());
    return finished(*std::move(made), preview);
}

// Gives the overview of the whole preview while reading only the bins that overlap `changed`. The
// caller must list every altered range, since all other bins are carried over from `before`
// unread.
std::expected<PreviewOverview, EngineFault> remeasure_preview_overview(const PreviewOverview& before,
                                                                       const playback::PreviewChannels& preview,
                                                                       std::span<const pcm::FrameRange> changed) {
    const std::uint64_t channels = preview.split() ? 2 : 1;
    const std::uint64_t frames = preview.frame_count();
    // Old bins can be patched only if they were completely filled for the same frame and channel
    // counts. Otherwise everything is measured again with the same number of bins; if there were
    // none, that call refuses the zero count. An empty preview is expected to have a total of 1,
    // hence the max.
    if (before.bins.channels != channels || before.bins.frames_accumulated != frames ||
        std::max<std::uint64_t>(frames, 1) != before.bins.total_frames || before.bins.bins.empty()) {
        return measure_preview_overview(preview, before.bins.bins.size());
    }
    if (auto checked = playback::check_preview_channels(preview); !checked) {
        return std::unexpected(to_engine_fault(std::move(checked.error())));
    }
    pcm::WaveformBins bins = before.bins;
    const std::uint64_t count = bins.bins.size();
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint64_t start = bin_start(bins, k);
        // The last bin ends at the real frame count. For an empty preview the formula would give
        // 1, from the total of 1, and a frame that does not exist would be read.
        const std::uint64_t end = k + 1 == count ? frames : bin_start(bins, k + 1);
        // Ranges are half-open. With bins [0, 3), [3, 5), [5, 8) and [8, 10), a change of [4, 6)
        // reaches the second and third only.
        const bool reached =
            std::ranges::any_of(changed, [&](const pcm::FrameRange& r) { return r.start < end && start < r.end; });
        // More bins than frames leave some of them empty: two frames in four bins start at 0, 1, 1
        // and 2, so the second bin holds nothing and keeps its old value.
        if (!reached || start >= end) continue;
        // A touched bin is measured afresh from all its frames, because an old peak cannot be
        // taken back out. A single bin as long as the span gives exactly the replacement.
        auto one = make_bins(end - start, 1, channels);
        if (!one) return std::unexpected(one.error());
        accumulate_preview(*one, preview, start, end);
        bins.bins[k] = one->bins.front();
    }
    return finished(std::move(bins), preview);
}

std::expected<WaveformOverview, EngineFault> compute_waveform_peaks(const playback::PreviewChannels& preview,
                                                                    std::uint64_t bins) {
    auto measured = measure_preview_overview(preview, bins);
    if (!measured) return std::unexpected(std::move(measured.error()));
    return std::move(measured->overview);
}

std::expected<WaveformOverview, EngineFault> build_waveform_overview(const EngineService& engine,
                                                                     const std::filesystem::path& path,
                                                                     std::uint64_t bins,
                                                                     const concurrency::CancelToken& token) {
    // Tested before the file is opened, so a bad count costs no read.
    if (auto checked = check_bin_count(bins); !checked) return std::unexpected(checked.error());
    auto source = engine.importer().import_file(path, engine);
    if (!source) return std::unexpected(std::move(source.error()));
    std::uint64_t frames = 0;
    if (const auto declared = checked_frame_count((*source)->description())) {
        frames = *declared;
    } else {
        // Counting consumes the source, so the file is opened again for the levels. The
        // descriptions are compared because the count would not fit the bins to a file replaced in
        // between.
        auto counted = pcm::count_source_frames(**source, token);
        if (!counted) return std::unexpected(to_engine_fault(std::move(counted.error())));
        frames = counted->frames;
        auto reopened = engine.importer().import_file(path, engine);
        if (!reopened) return std::unexpected(std::move(reopened.error()));
        const bool same = same_source_description((*reopened)->description(), (*source)->description());
        *source = *std::move(reopened);  // the counting read is not reused
        if (!same) return std::unexpected(EngineFault::invalid_input("waveform source changed between reads"));
    }
    const std::uint64_t channels = (*source)->description().channels;
    if (channels == 0) return std::unexpected(EngineFault::invalid_input("waveform source has no channels"));
    auto made = make_bins(frames, bins, channels);
    if (!made) return std::unexpected(made.error());
    auto streamed = pcm::source_waveform_levels(**source, token, *made);
    if (!streamed) return std::unexpected(to_engine_fault(std::move(streamed.error())));
    const std::uint32_t rate = streamed->description.sample_rate;
    // The frame count returned is the one from the pass that read the samples, not the one that
    // sized the bins.
    return WaveformOverview{pcm::finish_waveform_bins(*std::move(made)), streamed->frames, rate};
}

}  // namespace engine
