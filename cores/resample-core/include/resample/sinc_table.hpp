#pragma once
// Streaming sinc interpolation: a precomputed table of 257 windowed-sinc phases
// of 32 taps, evaluated on stereo frames at any fractional read position.

#include <pcm/audio_buffer.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace resample {

inline constexpr int kSincTableRows = 257;
inline constexpr int kSincTableTaps = 32;

// Row r serves the fraction r / 256 (both ends included); tap j weighs source
// frame floor(p) - 15 + j. Every row sums to 1. Built once, then read-only and
// shareable between threads.
struct SincTable {
    double cutoff = 0.0;  // of the Nyquist frequency: 0.9 / max(ratio, 1)
    std::array<std::array<float, kSincTableTaps>, kSincTableRows> rows{};
};

// Table for reading at `ratio` source frames per output frame. No table for a
// ratio that is not a positive, finite, normal number. [any-thread]
std::optional<SincTable> build_sinc_table(double ratio);

// Interpolated (left, right) at read position p from the frames
// floor(p) - 15 ... floor(p) + 16 of each channel; `fraction` = p - floor(p).
// A non-finite fraction counts as 0, others are clamped to [0, 1]. Does not
// allocate. [any-thread]
std::pair<float, float> sinc_interpolate_stereo(const SincTable& table, std::span<const float, kSincTableTaps> left,
                                                std::span<const float, kSincTableTaps> right, double fraction);

// Frame `frame` (< buffer.frame_count(), at least one channel) as a stereo
// pair: mono is duplicated; more channels average the even-numbered ones to the
// left and the odd-numbered ones to the right. [any-thread]
std::pair<float, float> stereo_frame_pair(const pcm::AudioBuffer& buffer, std::uint64_t frame);

}  // namespace resample
