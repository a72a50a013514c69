#pragma once
// Pieces the WAV and FLAC writers share.

#include <cstdint>
#include <expected>

#include "codec/audio_error.hpp"
#include "pcm/audio_buffer.hpp"

namespace codec::detail {

// Frames per progress call and per FLAC block.
inline constexpr std::uint64_t kWriterBlockFrames = 4096;

// Channel count of a buffer that passes validate_pcm; its failure as
// InvalidInput with the PCM error's text.
[[nodiscard]] std::expected<unsigned, AudioError> writable_channels(const pcm::AudioBuffer& buffer);

// Sample of frame t, channel c, in planar or interleaved storage.
inline float sample_at(const pcm::AudioBuffer& buffer, std::uint64_t frames, unsigned channels, std::uint64_t t,
                       unsigned c) {
    return buffer.planar ? buffer.samples[c * frames + t] : buffer.samples[t * channels + c];
}

// What a writer stopped by its progress hook returns.
AudioError interrupted();

}  // namespace codec::detail
