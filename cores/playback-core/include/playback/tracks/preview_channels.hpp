#pragma once
// A preview's audio as it travels from the render to the device: one
// channel, or the left and right channels of a stereo preview, each in
// shared pages of one rate and length, so that no buffer holds more than one
// channel of the take and a newer render that changes a stretch shares every
// page it leaves alone.

#include "playback/errors/playback_error.hpp"

#include <pcm/audio_buffer.hpp>
#include <pcm/paged_channel.hpp>

#include <cstdint>
#include <expected>
#include <memory>

namespace playback {

struct PreviewChannels {
    std::shared_ptr<const pcm::PagedChannel> left;   // the whole preview when `right` is null
    std::shared_ptr<const pcm::PagedChannel> right;  // null for a mono preview

    bool split() const noexcept { return right != nullptr; }
    // The left channel's rate and frames; 0 without one. [any-thread]
    std::uint32_t sample_rate() const noexcept;
    std::uint64_t frame_count() const noexcept;

    // The same buffers, not equal samples.
    friend bool operator==(const PreviewChannels&, const PreviewChannels&) = default;
};

// A left channel, and a right one that is absent or at the same rate with
// the same frame count. Error: InvalidInput "preview channels must be mono
// buffers of one rate and length". [any-thread]
[[nodiscard]] std::expected<void, PlaybackError> check_preview_channels(const PreviewChannels& preview);

// `buffer` as a preview: a mono buffer (or any but stereo) as one channel of
// its samples, a stereo one (interleaved or planar) split into its two
// channels. [control-thread] allocates.
PreviewChannels split_preview_channels(const pcm::AudioBuffer& buffer);

}  // namespace playback
