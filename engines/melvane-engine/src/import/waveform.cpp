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
    if (channels == 0) channels = 1;
    const std::uint64_t frames = buffer.samples.size() / channels;
    auto made = make_bins(frames, bins, channels);
    if (!made) return std::unexpected(made.error());
    std::span<const float> samples(buffer.samples.data(), frames * channels);
    std::vector<float> interleaved;
    if (channels > 1 && buffer.planar) {
        interleaved = interleaved_copy(buffer, channels, frames);
        samples = interleaved;
    }
    pcm::accumulate_waveform_levels(*made, samples);
    return WaveformOverview{pcm::finish_waveform_bins(*std::move(made)), frames, buffer.sample_rate};
}

std::expected<WaveformOverview, EngineFault> compute_waveform_peaks(const playback::PreviewChannels& preview,
                                                                    std::uint64_t bins) {
    if (auto checked = check_bin_count(bins); !checked) return std::unexpected(checked.error());
    if (auto checked = playback::check_preview_channels(preview); !checked) {
        return std::unexpected(to_engine_fault(std::move(checked.error())));
    }
    const std::uint64_t frames = preview.frame_count();
    const std::uint64_t channels = preview.split() ? 2 : 1;
    auto made = make_bins(frames, bins, channels);
    if (!made) return std::unexpected(made.error());
    // Page by page, the channels interleaved again for the levels.
    constexpr std::uint64_t kBlockFrames = 4096;
    std::vector<float> left(kBlockFrames);
    std::vector<float> right(kBlockFrames);
    std::vector<float> block;
    block.reserve(2 * kBlockFrames);
    for (std::uint64_t start = 0; start < frames; start += kBlockFrames) {
        const auto n = static_cast<std::size_t>(std::min(kBlockFrames, frames - start));
        (void)preview.left->read(start, std::span(left).first(n));
        if (!preview.split()) {
            pcm::accumulate_waveform_levels(*made, std::span<const float>(left).first(n));
            continue;
        }
        (void)preview.right->read(start, std::span(right).first(n));
        block.clear();
        for (std::size_t f = 0; f < n; ++f) block.insert(block.end(), {left[f], right[f]});
        pcm::accumulate_waveform_levels(*made, block);
    }
    return WaveformOverview{pcm::finish_waveform_bins(*std::move(made)), frames, preview.sample_rate()};
}

std::expected<WaveformOverview, EngineFault> build_waveform_overview(const EngineService& engine,
                                                                     const std::filesystem::path& path,
                                                                     std::uint64_t bins,
                                                                     const concurrency::CancelToken& token) {
    if (auto checked = check_bin_count(bins); !checked) return std::unexpected(checked.error());
    auto source = engine.importer().import_file(path, engine);
    if (!source) return std::unexpected(std::move(source.error()));
    std::uint64_t frames = 0;
    if (const auto declared = checked_frame_count((*source)->description())) {
        frames = *declared;
    } else {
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
    return WaveformOverview{pcm::finish_waveform_bins(*std::move(made)), streamed->frames, rate};
}

}  // namespace engine
