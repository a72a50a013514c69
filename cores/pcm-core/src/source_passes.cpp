/*
 * Checks a source's format and each decoded packet, returning the packet's frame count or the
 * reason for refusing it.
 */
#include "pcm/source_passes.hpp"

#include <bit>
#include <limits>

namespace pcm::detail {

bool source_format_supported(std::uint64_t channels, std::uint32_t sample_rate) {
    return (channels == 1 || channels == 2) && sample_rate >= 8000 && sample_rate <= 192000;
}

std::expected<std::uint64_t, SourceInputError> check_source_packet(const DecodedPacket& packet, std::uint64_t channels,
                                                                   std::uint64_t frames_so_far) {
    const std::uint64_t count = packet.samples.size();
    // Packets must follow each other without gap or overlap and hold whole frames. Channels must
    // be nonzero here, because the remainder divides by it.
    if (packet.first_frame != frames_so_far || count == 0 || count % channels != 0) {
        return std::unexpected(SourceInputError::Packet);
    }
    // Masking off the sign bit rejects both infinities with one comparison.
    for (float sample : packet.samples) {
        // Infinity and NaN have every exponent bit set.
        if ((std::bit_cast<std::uint32_t>(sample) & 0x7FFFFFFFu) > 0x7F7FFFFFu) {
            return std::unexpected(SourceInputError::Packet);
        }
    }
    const std::uint64_t frames = count / channels;
    // Tests the remaining room, since the sum itself could wrap.
    if (frames > std::numeric_limits<std::uint64_t>::max() - frames_so_far) {
        return std::unexpected(SourceInputError::FrameOverflow);
    }
    return frames;
}

}  // namespace pcm::detail
