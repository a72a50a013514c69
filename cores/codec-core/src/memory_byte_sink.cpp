/*
 * Keeps written bytes in memory behind a movable position, so a caller can go back and overwrite
 * earlier output.
 */
#include "codec/memory_byte_sink.hpp"

#include <algorithm>
#include <limits>

namespace codec {

std::expected<void, platform::IoError> MemoryByteSink::write(std::span<const std::byte> bytes) {
    if (position_ > std::numeric_limits<std::size_t>::max() - bytes.size())
        return std::unexpected(platform::IoError::other("memory sink position out of range"));
    const std::size_t start = static_cast<std::size_t>(position_);
    // A position past the end leaves a gap that resize fills: with 4 bytes held, position 10 and 3
    // bytes written, the size becomes 13.
    if (bytes_.size() < start + bytes.size()) bytes_.resize(start + bytes.size());
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(start));
    position_ += bytes.size();
    return {};
}

std::expected<void, platform::IoError> MemoryByteSink::seek(std::uint64_t position) {
    position_ = position;
    return {};
}

}  // namespace codec
