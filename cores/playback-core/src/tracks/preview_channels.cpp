/*
 * Keeps a preview as one or two separate paged mono channels and builds them from a buffer. The
 * left channel is required and gives the rate and length, while a missing right one means mono.
 * check_preview_channels holds both channels to the same rate and length, so a reader can index
 * the right one by the left one's frame count.
 */
#include "playback/tracks/preview_channels.hpp"

#include <utility>
#include <vector>

namespace playback {

std::uint32_t PreviewChannels::sample_rate() const noexcept { return left ? left->sample_rate() : 0; }

std::uint64_t PreviewChannels::frame_count() const noexcept { return left ? left->frame_count() : 0; }

std::expected<void, PlaybackError> check_preview_channels(const PreviewChannels& preview) {
    const bool right_ok = !preview.right || (preview.left && preview.right->sample_rate() == preview.left->sample_rate() &&
                                             preview.right->frame_count() == preview.left->frame_count());
    if (!preview.left || !right_ok) {
        return std::unexpected(
            PlaybackError{PlaybackError::InvalidInput{"preview channels must be mono buffers of one rate and length"}});
    }
    return {};
}

PreviewChannels split_preview_channels(const pcm::AudioBuffer& buffer) {
    const auto channel = [&](std::span<const float> samples) {
        return std::make_shared<const pcm::PagedChannel>(pcm::PagedChannel::from_samples(samples, buffer.sample_rate));
    };
    if (buffer.layout != pcm::ChannelLayout::stereo()) return {channel(buffer.samples), nullptr};
    const std::size_t frames = buffer.samples.size() / 2;
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        // Planar samples hold the whole left channel and then the right. With 3 frames, frame 1 on
        // the right is sample 4 when planar and sample 3 when interleaved.
        left[f] = buffer.planar ? buffer.samples[f] : buffer.samples[2 * f];
        right[f] = buffer.planar ? buffer.samples[frames + f] : buffer.samples[2 * f + 1];
    }
    return {channel(left), channel(right)};
}

}  // namespace playback
