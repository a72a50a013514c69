// Random bytes through the chunk walks, the strict packet decoder and the
// lenient whole decode. Limits keep each input's memory small.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/audio_file_snapshot.hpp"
#include "codec/decode_audio_bytes.hpp"
#include "codec/probed_stream.hpp"

namespace {

// Fields not set here keep their defaults. The sample cap of 4194304 floats equals 16 MiB; with 8
// channels it is reached at 524288 frames, before the frame cap of 1048576.
codec::DecodeLimits fuzz_limits() {
    codec::DecodeLimits limits;
    limits.max_channels = 8;
    limits.max_duration_seconds = 60;
    limits.max_frames = 1 << 20;
    limits.max_samples = 1 << 22;
    return limits;
}

// An empty input may arrive with a null pointer, which memcpy must not be given even for zero
// bytes.
std::vector<std::byte> copy_of(const std::uint8_t* data, std::size_t size) {
    std::vector<std::byte> bytes(size);
    if (size != 0) std::memcpy(bytes.data(), data, size);
    return bytes;
}

void walk_chunks(const std::uint8_t* data, std::size_t size) {
    // The copy below reads header.size() bytes from the input, so this bound must never be smaller
    // than the header.
    if (size < 12) return;
    codec::ContainerHeader header;
    std::memcpy(header.data(), data, header.size());
    codec::MemoryByteSource source(copy_of(data, size));
    (void)codec::inspect_aiff_chunks(source, header);
    (void)codec::inspect_wav_chunks(source, header);
}

void decode_strictly(const std::uint8_t* data, std::size_t size) {
    const codec::DecodeLimits limits = fuzz_limits();
    auto probed = codec::probe_audio_stream(std::make_unique<codec::MemoryByteSource>(copy_of(data, size)),
                                            std::nullopt, limits, true);
    // The loop dereferences both optionals on each pass, so a stream that lacks either one stops
    // here.
    if (!probed || !probed->sample_rate || !probed->channel_count) return;
    std::vector<float> packet;
    std::uint64_t frames = 0;
    for (;;) {
        // The packet buffer and the frame count live outside the loop, so they carry over from one
        // call to the next.
        const auto decoded = codec::decode_audio_snapshot(*probed, *probed->sample_rate, *probed->channel_count, limits,
                                                          65536, packet, frames, true);
        if (!decoded || !*decoded) break;
    }
    (void)codec::finish_integrity_check(*probed);
}

}  // namespace

// Results are thrown away because an error is a normal answer to random bytes; only a crash, a
// hang or a sanitizer report counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    walk_chunks(data, size);
    decode_strictly(data, size);
    (void)codec::decode_audio_bytes({reinterpret_cast<const std::byte*>(data), size}, fuzz_limits());
    return 0;
}
