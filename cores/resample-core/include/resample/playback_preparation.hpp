#pragma once
// Conversion of a whole track to the output device's rate ahead of playback,
// into planar left and right vectors that the audio callback only copies.

#include "resample/conversion_error.hpp"

#include <pcm/audio_buffer.hpp>
#include <playback/playback_error.hpp>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <utility>
#include <vector>

namespace resample {

struct StereoPlanes {
    std::vector<float> left;
    std::vector<float> right;
};

// Planar stereo of `pcm` at `output_rate` Hz: ceil(F * T / S) frames, mono
// duplicated to both sides, more channels mixed as stereo_frame_pair does.
// Equal rates copy the frames; otherwise the offline kernel runs over input
// chunks of 4096 frames, giving the same frames as convert_sample_rate of the
// stereo pairs. Runs on a control thread; both vectors are reserved at their
// final size. Errors: UnsupportedSampleRate(0) for a zero source or output
// rate; UnsupportedChannelLayout "playback needs at least one source channel";
// AllocationFailed "prepared playback frames", "left playback channel", "right
// playback channel", "resampler left/right input/output workspace";
// ResampleFailed "resampler produced X of N required frames".
[[nodiscard]] std::expected<StereoPlanes, ConversionError> prepare_stream_playback(const pcm::AudioBuffer& pcm,
                                                                                  std::uint32_t output_rate);

// The playback error with the same case and text; Cancelled cannot reach it
// and maps to ResampleError with its text.
playback::PlaybackError playback_error_from(const ConversionError& error);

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
[[nodiscard]] std::expected<PreparedPlayback<TrackIdentity>, playback::PlaybackError> prepare_playback_resampler(
    const pcm::AudioBuffer& pcm, std::uint32_t output_rate, TrackIdentity track) {
    auto planes = prepare_stream_playback(pcm, output_rate);
    if (!planes) return std::unexpected(playback_error_from(planes.error()));
    const std::size_t frames = std::min(planes->left.size(), planes->right.size());
    planes->left.resize(frames);
    planes->right.resize(frames);
    return PreparedPlayback<TrackIdentity>{std::move(planes->left), std::move(planes->right), frames,
                                           std::move(track)};
}

}  // namespace resample
