#pragma once
// Track audio converted to the output device's rate for playback, with the
// conversion's failures as playback errors.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <utility>
#include <vector>

#include "pcm/audio_buffer.hpp"
#include "playback/errors/playback_error.hpp"
#include "resample/conversion_error.hpp"
#include "resample/playback_preparation.hpp"

namespace playback {

// The playback error with the same case and text; Cancelled cannot reach it
// and maps to ResampleError with its text.
PlaybackError playback_error_from(const resample::ConversionError& error);

template <class TrackIdentity>
struct PreparedPlayback {
    std::vector<float> left;
    std::vector<float> right;
    std::uint64_t frame_count = 0;  // both vectors hold exactly this many samples
    TrackIdentity track;            // the caller's, passed through
};

// prepare_stream_playback with its errors as playback errors and `track`
// attached to the result. [control-thread]
template <class TrackIdentity>
[[nodiscard]] std::expected<PreparedPlayback<TrackIdentity>, PlaybackError> prepare_playback_resampler(
    const pcm::AudioBuffer& pcm, std::uint32_t output_rate, TrackIdentity track) {
    auto planes = resample::prepare_stream_playback(pcm, output_rate);
    if (!planes) return std::unexpected(playback_error_from(planes.error()));
    const std::size_t frames = std::min(planes->left.size(), planes->right.size());
    planes->left.resize(frames);
    planes->right.resize(frames);
    return PreparedPlayback<TrackIdentity>{std::move(planes->left), std::move(planes->right), frames,
                                           std::move(track)};
}

// prepare_channel_playback with its errors as playback errors: the one
// channel of a mono buffer at `output_rate`. [control-thread]
[[nodiscard]] std::expected<std::vector<float>, PlaybackError> prepare_playback_channel(const pcm::AudioBuffer& pcm,
                                                                                        std::uint32_t output_rate);

}  // namespace playback
