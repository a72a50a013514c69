/*
 * Supplies the bounded seeking and exact reading that byte sources share, plus a source backed by
 * memory. seek, read and read_exact work on one position_, which stays between 0 and the length.
 */
#include "codec/byte_source.hpp"

#include <algorithm>
#include <cstring>

namespace codec {

std::expected<std::uint64_t, platform::IoError> ByteSource::seek(SeekFrom target) {
    const std::uint64_t length = byte_length();
    std::int64_t base = 0;
    switch (target.origin) {
    case SeekFrom::Origin::Start: base = 0; break;
    // Clamped so that the conversion to a signed value cannot turn negative.
    case SeekFrom::Origin::End: base = static_cast<std::int64_t>(std::min<std::uint64_t>(length, INT64_MAX)); break;
    case SeekFrom::Origin::Current: base = static_cast<std::int64_t>(position_); break;
    }
    std::int64_t sum = 0;
    const bool overflow = __builtin_add_overflow(base, target.offset, &sum);
    // The end itself is a valid target, and a read there returns 0. With a length of 100, End with
    // -12 gives 88 and End with +1 is refused. A refused seek leaves position_ as it was.
    if (overflow || sum < 0 || static_cast<std::uint64_t>(sum) > length) {
        return std::unexpected(
            platform::IoError::other("audio decoder attempted to seek outside the inspected file snapshot"));
    }
    position_ = static_cast<std::uint64_t>(sum);
    return position_;
}

// Repeats read because one call may deliver less than asked. On failure the position has already
// moved past the bytes obtained, so a caller that wants to retry must seek first.
std::expected<void, platform::IoError> ByteSource::read_exact(std::span<std::byte> out) {
    while (!out.empty()) {
        const auto n = read(out);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) return std::unexpected(platform::IoError::other("unexpected end of file"));
        out = out.subspan(*n);
    }
    return {};
}

std::expected<std::size_t, platform::IoError> MemoryByteSource::read(std::span<std::byte> out) {
    if (position_ >= bytes_.size() || out.empty()) return 0;
    const std::size_t n = std::min<std::uint64_t>(out.size(), bytes_.size() - position_);
    std::memcpy(out.data(), bytes_.data() + position_, n);
    position_ += n;
    return n;
}

}  // namespace codec
