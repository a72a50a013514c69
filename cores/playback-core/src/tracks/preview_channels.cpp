#include "playback/tracks/preview_channels.hpp"

#include <utility>
#include <vector>

namespace playback {

std::uint32_t PreviewChannels::sample_rate() const noexcept { return left ? left->sample_rate : 0; }

std::uint64_t PreviewChannels::frame_count() const noexcept { return left ? left->frame_count() : 0; }

std::expected<void, PlaybackError> check_preview_channels(const PreviewChannels& preview) {
    const auto mono = [](const pcm::AudioBuffer& b) { return b.layout == pcm::ChannelLayout::mono(); };
    const bool left_ok = preview.left && mono(*preview.left);
    const bool right_ok = !preview.right || (mono(*preview.right) && left_ok &&
                                             preview.right->sample_rate == preview.left->sample_rate &&
                                             preview.right->samples.size() == preview.left->samples.size());
    if (!left_ok || !right_ok) {
        return std::unexpected(
            PlaybackError{PlaybackError::InvalidInput{"preview channels must be mono buffers of one rate and length"}});
    }
    return {};
}

PreviewChannels split_preview_channels(pcm::AudioBuffer buffer) {
    if (buffer.layout != pcm::ChannelLayout::stereo()) {
        return {std::make_shared<const pcm::AudioBuffer>(std::move(buffer)), nullptr};
    }
    const std::size_t frames = buffer.samples.size() / 2;
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        left[f] = buffer.planar ? buffer.samples[f] : buffer.samples[2 * f];
        right[f] = buffer.planar ? buffer.samples[frames + f] : buffer.samples[2 * f + 1];
    }
    const auto channel = [&](std::vector<float> samples) {
        return std::make_shared<const pcm::AudioBuffer>(
            pcm::AudioBuffer{pcm::ChannelLayout::mono(), std::move(samples), buffer.sample_rate, false});
    };
    return {channel(std::move(left)), channel(std::move(right))};
}

}  // namespace playback
