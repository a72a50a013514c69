/*
 * Turns a PCM buffer into a checked shape and a stream of interleaved blocks. An interleaved
 * buffer is read in place, while a planar one is copied into storage that each read reuses.
 */
#include "writer_common.hpp"

#include <string>

namespace codec::detail {

std::expected<PcmStreamShape, AudioError> writable_shape(const pcm::AudioBuffer& buffer) {
    if (auto valid = pcm::validate_pcm(buffer); !valid)
        return std::unexpected(AudioError::invalid_input(std::string(pcm::message(valid.error()))));
    const auto channels = static_cast<unsigned>(buffer.layout.channel_count());
    // The sample total covers all channels, so it is divided to get frames.
    return PcmStreamShape{channels, buffer.sample_rate, buffer.samples.size() / channels};
}

std::expected<void, AudioError> check_stream_shape(const PcmStreamShape& shape) {
    if (shape.channels < 1 || shape.channels > 2 || shape.sample_rate == 0)
        return std::unexpected(AudioError::invalid_input("PCM stream must be mono or stereo at a nonzero rate"));
    return {};
}

const float* InterleavedBlocks::read(std::uint64_t first, std::uint64_t end) {
    if (!buffer_.planar) return buffer_.samples.data() + first * channels_;
    gathered_.resize(static_cast<std::size_t>(end - first) * channels_);
    float* out = gathered_.data();
    for (std::uint64_t t = first; t < end; ++t) {
        // Planar data holds one whole channel after another: with 100 frames, frame 5 of channel 1
        // is sample 105.
        for (unsigned c = 0; c < channels_; ++c) *out++ = buffer_.samples[c * frames_ + t];
    }
    return gathered_.data();
}

AudioError interrupted() { return AudioError::io(platform::IoError::other("operation interrupted")); }

}  // namespace codec::detail
