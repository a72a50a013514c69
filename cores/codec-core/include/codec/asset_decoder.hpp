#pragma once
// The file decoder behind the asset importer: opens an audio file within the
// decode limits and hands out its decoded packets one by one, checking the
// stream as a whole at its end.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/audio_error.hpp"
#include "codec/decode_limits.hpp"
#include "codec/probed_stream.hpp"
#include "pcm/source_stream.hpp"

namespace codec {

// Recognised from the file's first 12 bytes; MP3 from the probed codec.
enum class ContainerKind : std::uint8_t { Wav = 0, Flac = 1, Mp3 = 2, Aiff = 3, Ogg = 4, Other = 5 };

struct SourceDescription {
    std::optional<std::uint64_t> declared_frames;
    std::optional<std::uint32_t> bits_per_sample;
    std::string codec_name;
    std::uint64_t encoded_bytes = 0;  // the file's length at opening
    std::uint64_t channels = 0;
    std::map<std::string, std::string> tags;
    std::uint32_t sample_rate = 0;  // Hz
    ContainerKind container_kind = ContainerKind::Other;
};

// Open, then blocks, then the end; after the end or an error every pull
// reports the end. Move-only; used from one thread. Dropping it closes the
// file.
class AssetDecoder {
public:
    using Description = SourceDescription;
    using Error = AudioError;

    const SourceDescription& description() const { return description_; }
    ContainerKind container_kind() const { return description_.container_kind; }
    std::uint32_t sample_rate() const { return description_.sample_rate; }
    std::uint64_t channel_count() const { return description_.channels; }

    // [owner thread] The next block (valid until the next call), std::nullopt
    // at the end. At the end: DecodeError "audio contains no complete
    // frames"; for WAV, FLAC and AIFF "audio declares <n> frames but decoded
    // <m>"; "audio integrity check failed" for a FLAC MD5 mismatch. Every
    // per-packet error of decode_audio_snapshot (strict).
    [[nodiscard]] std::expected<std::optional<pcm::DecodedPacket>, AudioError> next_packet();

private:
    friend std::expected<AssetDecoder, AudioError> decode_audio_packets(const std::string&, const DecodeLimits&,
                                                                        std::uint64_t, EncoderDelay);
    AssetDecoder() = default;
    void finish();

    ProbedStream stream_;
    SourceDescription description_;
    std::vector<float> samples_;
    DecodeLimits limits_;
    std::uint64_t packet_frame_limit_ = 0;
    std::uint64_t frames_decoded_ = 0;
    bool finished_ = false;
};

static_assert(pcm::SourceStream<AssetDecoder>);

// [any-thread] Opens `path` for decoding. Errors, in the order checked: the
// limits' InvalidInput; InvalidInput "packet frame limit must be positive";
// open_audio_snapshot's errors; DecodeError "audio container header is
// incomplete" (under 12 bytes); inspect_aiff_chunks' errors; the probe's
// errors and its limit checks, also on the header's own frame count;
// DecodeError "audio sample rate is absent", "audio channel count is
// absent", "audio has no samples" (a declared count of 0).
// `delay` says what becomes of a lossy stream's declared priming and padding.
[[nodiscard]] std::expected<AssetDecoder, AudioError> decode_audio_packets(
    const std::string& path, const DecodeLimits& limits, std::uint64_t packet_frame_limit,
    EncoderDelay delay = EncoderDelay::Trimmed);

// [any-thread] The container that the first 12 bytes of `path` name by
// their signature: WAV ("RIFF", "RIFX" or "RF64" with "WAVE"), FLAC, AIFF
// or AIFC, Ogg, MP3 (an ID3 tag, or an MPEG audio frame's sync bits); Other
// for any other file and one shorter
// than 12 bytes. Tells a damaged audio file from one that is no audio at
// all. Errors: open_audio_snapshot's; IoError for a failed read.
[[nodiscard]] std::expected<ContainerKind, AudioError> read_container_kind(const std::string& path,
                                                                           const DecodeLimits& limits);

// The next block of `decoder`: the same as decoder.next_packet().
[[nodiscard]] inline std::expected<std::optional<pcm::DecodedPacket>, AudioError> verify_decoded_audio(
    AssetDecoder& decoder) {
    return decoder.next_packet();
}

}  // namespace codec
