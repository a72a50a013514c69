#pragma once
// A preview's audio as it travels from the render to the device: one mono
// buffer, or the left and right channels of a stereo preview as two mono
// buffers of one rate and length, so that no single buffer holds more than
// one channel of the take.

#include "playback/errors/playback_error.hpp"

#include <pcm/audio_buffer.hpp>

#include <cstdint>
#include <expected>
#include <memory>

namespace playback {

struct PreviewChannels {
    std::shared_ptr<const pcm::AudioBuffer> left;   // the whole preview when `right` is null
    std::shared_ptr<const pcm::AudioBuffer> right;  // null for a mono preview

    bool split() const noexcept { return right != nullptr; }
    // The left buffer's rate and frames; 0 without one. [any-thread]
    std::uint32_t sample_rate() const noexcept;
    std::uint64_t frame_count() const noexcept;

    // The same buffers, not equal samples.
    friend bool operator==(const PreviewChannels&, const PreviewChannels&) = default;
};

// A left buffer that is mono, and a right one that is absent or mono at the
// same rate with the same sample count. Error: InvalidInput "preview channels
// must be mono buffers of one rate and length". [any-thread]
[[nodiscard]] std::expected<void, PlaybackError> check_preview_channels(const PreviewChannels& preview);

// `buffer` as a preview: a mono buffer as it is, a stereo one (interleaved or
// planar) split into its two channels. [control-thread] allocates.
PreviewChannels split_preview_channels(pcm::AudioBuffer buffer);

}  // namespace playback
