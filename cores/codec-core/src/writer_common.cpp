#include "writer_common.hpp"

#include <string>

namespace codec::detail {

std::expected<unsigned, AudioError> writable_channels(const pcm::AudioBuffer& buffer) {
    if (auto valid = pcm::validate_pcm(buffer); !valid)
        return std::unexpected(AudioError::invalid_input(std::string(pcm::message(valid.error()))));
    return static_cast<unsigned>(buffer.layout.channel_count());
}

const float* InterleavedBlocks::block(std::uint64_t first, std::uint64_t end) {
    if (!buffer_.planar) return buffer_.samples.data() + first * channels_;
    gathered_.resize(static_cast<std::size_t>(end - first) * channels_);
    float* out = gathered_.data();
    for (std::uint64_t t = first; t < end; ++t) {
        for (unsigned c = 0; c < channels_; ++c) *out++ = buffer_.samples[c * frames_ + t];
    }
    return gathered_.data();
}

AudioError interrupted() { return AudioError::io(platform::IoError::other("operation interrupted")); }

}  // namespace codec::detail
