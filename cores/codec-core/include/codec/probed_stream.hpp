#pragma once
// Probing an encoded stream and decoding it packet by packet.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/audio_error.hpp"
#include "codec/byte_source.hpp"
#include "codec/decode_limits.hpp"

namespace codec {

// What decoding does with the encoder's priming and padding that a lossy
// stream declares (an MP3's LAME/Xing header, Ogg's pre-skip and end
// granule): trimmed, as other players decode it, or kept as decoded frames.
enum class EncoderDelay : std::uint8_t { Trimmed, Kept };

namespace detail {
struct Media;
struct MediaDeleter {
    void operator()(Media* media) const;
};
}  // namespace detail

// The verdict of the stream's own checksum, known at its end.
enum class IntegrityVerdict : std::uint8_t { NotChecked, Passed, Failed };

// One probed input: the first audio track of its container, its declared
// parameters (absent when the container does not state them) and the
// library's demultiplexer and decoder. Move-only; used from one thread.
// Dropping it releases the byte source (for files, the file).
struct ProbedStream {
    std::optional<std::uint64_t> channel_count;
    std::optional<std::uint64_t> declared_frames;  // whole track, in frames of the sample rate
    std::optional<std::uint32_t> sample_rate;      // Hz
    std::optional<std::uint32_t> bits_per_sample;
    std::unique_ptr<detail::Media, detail::MediaDeleter> media;  // format reader and decoder
    std::string codec_name;                                      // short name, or "unknown"
    std::map<std::string, std::string> tags;                     // only when verifying
    std::uint32_t track_id = 0;
};

// [any-thread] Probes `source` (the extension, without its dot, is a hint)
// and opens the decoder of its first audio track. With `verify` the decoder
// checks the stream's checksums, makes every damage an error, and gathers the
// tags. Checks the declared rate, channel count, frame count and frames per
// packet against `limits`. Errors: DecodeError "Probe failed: …",
// "No default track", "Decoder creation failed: …"; InvalidInput "decoded
// sample rate <r> Hz is outside <min>..=<max> Hz"; LimitExceeded "decoded
// channel count", "decoded frame count", "decoded duration frame count",
// "decoded sample count".
[[nodiscard]] std::expected<ProbedStream, AudioError> probe_audio_stream(std::unique_ptr<ByteSource> source,
                                                                        std::optional<std::string> extension,
                                                                        const DecodeLimits& limits, bool verify,
                                                                        EncoderDelay delay = EncoderDelay::Trimmed);

// [any-thread] Decodes the next packet of the track into `packet` (replacing
// its contents, interleaved float) and adds its frames to `frame_total`;
// returns false at the end of the stream. `strict` makes every decoder failure
// an error; otherwise damaged packets are skipped. Errors: DecodeError
// "Packet error: …", "Decode error: …", "decoded stream changed sample rate or
// channel count between packets"; LimitExceeded "decoded frame count",
// "decoded duration frame count", "decoded sample count", "packet frame
// capacity" (a packet above min(max_frames, packet_frame_limit)), "decoded
// sample capacity"; AllocationFailed "decoded audio samples"; IoError.
[[nodiscard]] std::expected<bool, AudioError> decode_audio_snapshot(ProbedStream& stream, std::uint32_t expected_rate,
                                                                    std::uint64_t expected_channels,
                                                                    const DecodeLimits& limits,
                                                                    std::uint64_t packet_frame_limit,
                                                                    std::vector<float>& packet,
                                                                    std::uint64_t& frame_total, bool strict);

// [any-thread] After the end of a verified stream: the verdict of the
// checksum of its decoded samples (FLAC's stored MD5; NotChecked for formats
// without one, for an MD5 of zeros, or when verification was off).
IntegrityVerdict finish_integrity_check(ProbedStream& stream);

// [any-thread] Makes room for `required` samples in `samples`. Errors:
// LimitExceeded "decoded sample capacity" when required > maximum;
// AllocationFailed "decoded audio samples" (4 bytes per sample) when the
// storage cannot be had. A short vector grows to
// min(maximum, max(2 x capacity, required)).
[[nodiscard]] std::expected<void, AudioError> check_decoded_capacity(std::vector<float>& samples,
                                                                     std::uint64_t required, std::uint64_t maximum);

}  // namespace codec
