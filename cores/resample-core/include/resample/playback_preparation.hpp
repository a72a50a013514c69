#pragma once
// Conversion of a whole track to the output device's rate ahead of playback,
// into planar left and right vectors that the audio callback only copies.

#include "resample/conversion_error.hpp"

#include <pcm/audio_buffer.hpp>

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

// The left plane of prepare_stream_playback alone, computed without the right
// one: the one channel of a mono buffer at `output_rate`. The same errors
// but those of the right plane and workspaces.
[[nodiscard]] std::expected<std::vector<float>, ConversionError> prepare_channel_playback(
    const pcm::AudioBuffer& pcm, std::uint32_t output_rate);

}  // namespace resample
