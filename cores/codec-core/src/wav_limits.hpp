#pragma once
// The RIFF bounds of a WAV file.

#include <cstdint>

namespace codec::detail {

// The byte rate fits 32 bits and the data chunk holds at most 2^32 - 129 bytes,
// so that the RIFF size of either header fits too.
constexpr bool riff_payload_fits(std::uint32_t sample_rate, unsigned channels, unsigned bytes_per_sample,
                                 std::uint64_t samples) {
    constexpr unsigned __int128 kMaxDataBytes = 4294967167u;
    const std::uint64_t byte_rate = std::uint64_t{sample_rate} * channels * bytes_per_sample;
    return byte_rate <= UINT32_MAX && static_cast<unsigned __int128>(samples) * bytes_per_sample <= kMaxDataBytes;
}

}  // namespace codec::detail
