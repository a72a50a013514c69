#pragma once
// Pieces the WAV and FLAC writers share.

#include <cstdint>
#include <expected>
#include <vector>

#include "codec/audio_error.hpp"
#include "codec/pcm_stream.hpp"
#include "pcm/audio_buffer.hpp"

namespace codec::detail {

// Frames per progress call and per FLAC block.
inline constexpr std::uint64_t kWriterBlockFrames = 4096;

// The shape of a buffer that passes validate_pcm; its failure as
// InvalidInput with the PCM error's text.
[[nodiscard]] std::expected<PcmStreamShape, AudioError> writable_shape(const pcm::AudioBuffer& buffer);

// A stream of 1 or 2 channels at a nonzero rate, else InvalidInput "PCM
// stream must be mono or stereo at a nonzero rate".
[[nodiscard]] std::expected<void, AudioError> check_stream_shape(const PcmStreamShape& shape);

// Frames [first, end) of a buffer in interleaved order: a view into an
// interleaved buffer, a gathered copy of a planar one.
class InterleavedBlocks final : public PcmStream {
public:
    InterleavedBlocks(const pcm::AudioBuffer& buffer, std::uint64_t frames, unsigned channels)
        : buffer_(buffer), frames_(frames), channels_(channels) {}

    // Valid until the next call; at most kWriterBlockFrames frames.
    const float* read(std::uint64_t first, std::uint64_t end) override;

private:
    const pcm::AudioBuffer& buffer_;
    std::uint64_t frames_;
    unsigned channels_;
    std::vector<float> gathered_;
};

// `write(shape, stream)` over a buffer that passes validate_pcm, read through
// InterleavedBlocks; a buffer that does not gives writable_shape's error.
template <class Write>
std::expected<void, AudioError> write_buffer(const pcm::AudioBuffer& buffer, Write write) {
    auto shape = writable_shape(buffer);
    if (!shape) return std::unexpected(std::move(shape.error()));
    InterleavedBlocks blocks(buffer, shape->frames, shape->channels);
    return write(*shape, blocks);
}

// What a writer stopped by its progress hook returns.
AudioError interrupted();

}  // namespace codec::detail
