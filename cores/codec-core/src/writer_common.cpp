#include "writer_common.hpp"

#include <string>

namespace codec::detail {

std::expected<unsigned, AudioError> writable_channels(const pcm::AudioBuffer& buffer) {
    if (auto valid = pcm::validate_pcm(buffer); !valid)
        return std::unexpected(AudioError::invalid_input(std::string(pcm::message(valid.error()))));
    return static_cast<unsigned>(buffer.layout.channel_count());
}

AudioError interrupted() { return AudioError::io(platform::IoError::other("operation interrupted")); }

}  // namespace codec::detail
