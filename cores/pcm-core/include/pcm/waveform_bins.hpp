#pragma once
// Peak and RMS overview of a take, accumulated packet by packet into bins and
// finished as a pyramid of levels, finest first. Every call is [any-thread] on
// a value the caller owns.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

namespace pcm {

struct WaveformBin {
    double sum_of_squares = 0.0;
    std::uint64_t sample_count = 0;  // finite samples added, all channels
    std::uint64_t frame_count = 0;   // frames assigned to the bin
    float peak = 0.0f;               // largest magnitude seen

    friend bool operator==(const WaveformBin&, const WaveformBin&) = default;
};

// With T total frames and B bins, bin k covers [ceil(k T / B), ceil((k + 1) T / B));
// the last bin also takes every frame that arrives beyond T.
struct WaveformBins {
    std::vector<WaveformBin> bins;
    std::uint64_t channels = 0;
    std::uint64_t total_frames = 0;  // T the layout was made for, at least 1
    std::uint64_t frames_accumulated = 0;
    std::uint64_t current_bin = 0;
    std::uint64_t current_bin_end = 0;  // end frame of the current bin
};

struct WaveformLevel {
    std::uint64_t start_frame = 0;
    std::uint64_t end_frame = 0;
    float peak = 0.0f;
    float rms = 0.0f;

    friend bool operator==(const WaveformLevel&, const WaveformLevel&) = default;
};

// Level 0 has one entry per non-empty bin, level k + 1 the pairwise merge of
// level k; the last level has exactly one entry. Empty when no frame arrived.
using WaveformLevels = std::vector<std::vector<WaveformLevel>>;

enum class WaveformBinsError : std::uint8_t {
    NoBins = 0,
    NoChannels = 1,
};

std::string_view message(WaveformBinsError error);

// Bins for `total_frames` (0 counts as 1) in min(requested_bins, frames) bins
// of interleaved `channels`-channel frames. Errors: NoBins for 0 requested
// bins, NoChannels for 0 channels. Running out of memory ends the program.
[[nodiscard]] std::expected<WaveformBins, WaveformBinsError> new_waveform_bins(std::uint64_t total_frames,
                                                                               std::uint64_t requested_bins,
                                                                               std::uint64_t channels);

// Adds whole interleaved frames; a trailing partial frame is ignored (the
// source passes reject such packets first). Non-finite samples count towards
// the frames but not the peak, energy or sample count. An empty span changes
// nothing.
void accumulate_waveform_levels(WaveformBins& bins, std::span<const float> samples);

// Drops the empty bins and builds the levels, finest first.
WaveformLevels finish_waveform_bins(WaveformBins bins);

// Sums consecutive groups of `group` bins (0 is taken as 1); the last group
// may be smaller. Peaks merge by maximum, starting from 0.
std::vector<WaveformBin> merge_waveform_bins(std::span<const WaveformBin> bins, std::uint64_t group);

}  // namespace pcm
