/*
 * Reduces a stream of interleaved samples to peak and RMS levels at several resolutions.
 * new_waveform_bins() lays out the bins, accumulate_waveform_levels() may then be called
 * repeatedly with successive blocks, and finish_waveform_bins() turns the sums into levels,
 * halving the bin count until one is left. Sums of squares and counts are kept until the end
 * because RMS values cannot be merged directly.
 */
#include "pcm/waveform_bins.hpp"

#include <algorithm>
#include <cmath>

namespace pcm {

namespace {

// Indexed by the value of WaveformBinsError, so the order must match the enum.
constexpr std::string_view kWaveformBinsErrorTexts[] = {
    "waveform needs at least one bin",
    "waveform needs at least one channel",
};

// ceil(k × T / B) without overflowing the product; B > 0 and the result fits
// because k ≤ B.
std::uint64_t bin_edge(std::uint64_t k, std::uint64_t total, std::uint64_t bins) {
    // For 10 frames in 4 bins, k from 0 to 4 gives the edges 0, 3, 5, 8 and 10.
    const unsigned __int128 product = static_cast<unsigned __int128>(k) * total;
    return static_cast<std::uint64_t>((product + bins - 1) / bins);
}

void merge_peak(float& running, float peak) {
    // A NaN running peak counts as unset and gives way to the new value, while a NaN peak never
    // replaces a number.
    if (std::isnan(running) || peak > running) running = peak;
}

}  // namespace

std::string_view message(WaveformBinsError error) { return kWaveformBinsErrorTexts[static_cast<std::size_t>(error)]; }

std::expected<WaveformBins, WaveformBinsError> new_waveform_bins(std::uint64_t total_frames,
                                                                 std::uint64_t requested_bins, std::uint64_t channels) {
    if (requested_bins == 0) return std::unexpected(WaveformBinsError::NoBins);
    if (channels == 0) return std::unexpected(WaveformBinsError::NoChannels);
    const std::uint64_t total = std::max<std::uint64_t>(total_frames, 1);
    // No more bins than frames, so that each bin spans at least one; an empty stream still gets
    // one bin.
    const std::uint64_t count = std::min(requested_bins, total);
    WaveformBins bins;
    bins.bins.resize(count);
    bins.channels = channels;
    bins.total_frames = total;
    bins.current_bin_end = bin_edge(1, total, count);
    return bins;
}

void accumulate_waveform_levels(WaveformBins& bins, std::span<const float> samples) {
    const std::uint64_t channels = bins.channels;
    if (channels == 0 || bins.bins.empty()) return;
    const std::uint64_t last = bins.bins.size() - 1;
    // Samples after the last whole frame of the block are ignored.
    std::uint64_t left = samples.size() / channels;
    const float* next = samples.data();
    while (left > 0) {
        // The step to the next bin waits until more frames arrive, so current_bin never passes the
        // last one.
        if (bins.frames_accumulated == bins.current_bin_end && bins.current_bin < last) {
            ++bins.current_bin;
            bins.current_bin_end = bin_edge(bins.current_bin + 1, bins.total_frames, bins.bins.size());
        }
        // The last bin takes everything left, so a stream longer than total_frames is still
        // counted in full.
        const std::uint64_t n =
            bins.current_bin == last ? left : std::min(bins.current_bin_end - bins.frames_accumulated, left);
        WaveformBin& bin = bins.bins[bins.current_bin];
        for (const float* end = next + n * channels; next != end; ++next) {
            const float x = *next;
            // A nonfinite sample is left out of the peak, sum and sample count, but its frame
            // still counts towards the bin's length.
            if (!std::isfinite(x)) continue;
            merge_peak(bin.peak, std::fabs(x));
            bin.sum_of_squares += static_cast<double>(x) * static_cast<double>(x);
            ++bin.sample_count;
        }
        bin.frame_count += n;
        bins.frames_accumulated += n;
        left -= n;
    }
}

std::vector<WaveformBin> merge_waveform_bins(std::span<const WaveformBin> bins, std::uint64_t group) {
    const std::uint64_t g = std::max<std::uint64_t>(group, 1);
    std::vector<WaveformBin> merged;
    merged.reserve((bins.size() + g - 1) / g);
    for (std::uint64_t start = 0; start < bins.size(); start += g) {
        WaveformBin out;
        const std::uint64_t end = std::min<std::uint64_t>(start + g, bins.size());
        for (std::uint64_t i = start; i < end; ++i) {
            out.sum_of_squares += bins[i].sum_of_squares;
            out.sample_count += bins[i].sample_count;
            out.frame_count += bins[i].frame_count;
            merge_peak(out.peak, bins[i].peak);
        }
        merged.push_back(out);
    }
    return merged;
}

WaveformLevels finish_waveform_bins(WaveformBins bins) {
    std::vector<WaveformBin> current = std::move(bins.bins);
    // A stream shorter than planned leaves trailing bins without frames; they would become
    // zero-length levels.
    std::erase_if(current, [](const WaveformBin& bin) { return bin.frame_count == 0; });
    WaveformLevels levels;
    while (!current.empty()) {
        std::vector<WaveformLevel>& level = levels.emplace_back();
        level.reserve(current.size());
        std::uint64_t start = 0;
        for (const WaveformBin& bin : current) {
            // A bin with only nonfinite samples has a count of 0; dividing by 1 gives a mean of 0
            // instead of NaN.
            const double mean = bin.sum_of_squares / static_cast<double>(std::max<std::uint64_t>(bin.sample_count, 1));
            level.push_back({start, start + bin.frame_count, bin.peak, static_cast<float>(std::sqrt(mean))});
            start += bin.frame_count;
        }
        // Merging a single bin yields a single bin again, so without this exit the loop would not
        // end. Five bins give levels of 5, 3, 2 and 1.
        if (current.size() == 1) break;
        current = merge_waveform_bins(current, 2);
    }
    return levels;
}

}  // namespace pcm
