/*
 * Opens an audio file as a pull stream of decoded packets and checks at the end that the file held
 * what its header promised. decode_audio_packets inspects the header and chunks through one
 * snapshot, then moves that snapshot into the probe and stores the resulting stream in an
 * AssetDecoder. next_packet pulls from that stream until it ends or fails. finished_, stream_,
 * samples_ and frames_decoded_ carry the state between calls. read_container_kind is a separate,
 * cheaper path that looks at the signature without probing or decoding.
 */
#include "codec/asset_decoder.hpp"

#include <cstring>
#include <filesystem>

#include "codec/audio_file_snapshot.hpp"
#include "platform/process.hpp"

namespace codec {

namespace {

bool bytes_are(const ContainerHeader& header, std::size_t at, const char* id) {
    return std::memcmp(header.data() + at, id, 4) == 0;
}

// The container the header's signature names; MP3 by an ID3 tag or an MPEG
// audio frame's sync bits (which ADTS shares).
ContainerKind signature_kind(const ContainerHeader& header) {
    // The form type at byte 8 must match as well, because RIFF also wraps formats that are not
    // audio. Bytes 4 to 7 hold a size and are not compared.
    if ((bytes_are(header, 0, "RIFF") || bytes_are(header, 0, "RIFX") || bytes_are(header, 0, "RF64")) &&
        bytes_are(header, 8, "WAVE")) {
        return ContainerKind::Wav;
    }
    if (bytes_are(header, 0, "fLaC")) return ContainerKind::Flac;
    if (bytes_are(header, 0, "FORM") && (bytes_are(header, 8, "AIFF") || bytes_are(header, 8, "AIFC"))) {
        return ContainerKind::Aiff;
    }
    if (bytes_are(header, 0, "OggS")) return ContainerKind::Ogg;
    if (std::memcmp(header.data(), "ID3", 3) == 0) return ContainerKind::Mp3;
    // The mask keeps the top three bits of the second byte: 0xFB & 0xE0 is 0xE0 and matches, while
    // 0xD8 & 0xE0 is 0xC0 and does not.
    if (header[0] == std::byte{0xFF} && (header[1] & std::byte{0xE0}) == std::byte{0xE0}) return ContainerKind::Mp3;
    return ContainerKind::Other;
}

// MP3 from the probed codec: an ID3 tag may front other streams.
ContainerKind classify(const ContainerHeader& header, const std::string& codec_name) {
    const ContainerKind kind = signature_kind(header);
    // The WAV, FLAC, AIFF and Ogg signatures are specific enough to stand on their own. An ID3 tag
    // in front of a FLAC stream gives Mp3 here, and the codec name then turns it into Other; an
    // MP3 stream without a known signature goes the opposite way.
    if (kind != ContainerKind::Mp3 && kind != ContainerKind::Other) return kind;
    return codec_name == "mp3" ? ContainerKind::Mp3 : ContainerKind::Other;
}

// The file name's extension without its dot, when it is valid UTF-8.
std::optional<std::string> extension_hint(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // A name without an extension gives an empty string and a name ending in a dot gives just the
    // dot; neither leaves a hint once the dot is removed.
    if (extension.size() < 2) return std::nullopt;
    extension.erase(0, 1);
    // The lossy conversion changes text that is not valid UTF-8, so a difference means the
    // extension cannot be passed on as a hint.
    if (platform::utf8_lossy(extension) != extension) return std::nullopt;
    return extension;
}

}  // namespace

std::expected<AssetDecoder, AudioError> decode_audio_packets(const std::string& path, const DecodeLimits& limits,
                                                             std::uint64_t packet_frame_limit, EncoderDelay delay) {
    if (auto ok = check_decode_limits(limits); !ok) return std::unexpected(std::move(ok.error()));
    if (packet_frame_limit == 0) {
        return std::unexpected(AudioError::invalid_input("packet frame limit must be positive"));
    }
    auto snapshot = open_audio_snapshot(path, limits);
    if (!snapshot) return std::unexpected(std::move(snapshot.error()));
    const std::uint64_t encoded_bytes = snapshot->byte_length();
    // The signature tests read up to byte 11, so a shorter file cannot be classified.
    if (encoded_bytes < 12) return std::unexpected(AudioError::decode("audio container header is incomplete"));
    ContainerHeader header{};
    if (auto read = snapshot->read_exact(header); !read) return std::unexpected(AudioError::io(std::move(read.error())));
    // The outer result reports a failure; the inner optional is empty when the file is not an
    // AIFF, so other containers pass through here unharmed.
    const auto aiff_frames = inspect_aiff_chunks(*snapshot, header);
    if (!aiff_frames) return std::unexpected(std::move(aiff_frames.error()));
    // The library drops a WAV's declared count when its data chunk runs past
    // the end of the file; the header's own count keeps truncation visible.
    const auto wav_frames = inspect_wav_chunks(*snapshot, header);
    if (!wav_frames) return std::unexpected(std::move(wav_frames.error()));
    // The two inspections leave the read position somewhere inside the file, and the probe has to
    // start at byte 0.
    snapshot->rewind();

    auto probed = probe_audio_stream(std::make_unique<AudioFileSnapshot>(std::move(*snapshot)), extension_hint(path),
                                     limits, true, delay);
    if (!probed) return std::unexpected(std::move(probed.error()));
    if (!probed->sample_rate) return std::unexpected(AudioError::decode("audio sample rate is absent"));
    if (!probed->channel_count) return std::unexpected(AudioError::decode("audio channel count is absent"));

    AssetDecoder decoder;
    SourceDescription& description = decoder.description_;
    // The header's own count wins over the probe's. An AIFF and a WAV signature exclude each
    // other, so at most one of the two inspected counts is set.
    description.declared_frames = *aiff_frames   ? std::optional<std::uint64_t>(**aiff_frames)
                                  : *wav_frames ? *wav_frames
                                                : probed->declared_frames;
    // An absent count does not compare equal to 0, so a source that declares nothing continues,
    // while an explicit zero is refused.
    if (description.declared_frames == 0u) return std::unexpected(AudioError::decode("audio has no samples"));
    if (*aiff_frames || *wav_frames) {
        // The probe checked the library's count; the header's own one gets the same checks.
        auto ok = check_frame_count(limits, *description.declared_frames, probed->sample_rate, probed->channel_count);
        if (!ok) return std::unexpected(std::move(ok.error()));
    }
    description.bits_per_sample = probed->bits_per_sample;
    description.codec_name = probed->codec_name;
    description.encoded_bytes = encoded_bytes;
    description.channels = *probed->channel_count;
    description.tags = probed->tags;
    description.sample_rate = *probed->sample_rate;
    // The description must be filled before the move below, which empties the probe result it
    // copies from.
    description.container_kind = classify(header, probed->codec_name);
    decoder.stream_ = std::move(*probed);
    decoder.limits_ = limits;
    decoder.packet_frame_limit_ = packet_frame_limit;
    return decoder;
}

// This judges by the signature alone, so its answer can differ from the decoder's container_kind:
// a FLAC stream behind an ID3 tag is Mp3 here and Other there. A file under 12 bytes is Other
// rather than an error.
std::expected<ContainerKind, AudioError> read_container_kind(const std::string& path, const DecodeLimits& limits) {
    auto snapshot = open_audio_snapshot(path, limits);
    if (!snapshot) return std::unexpected(std::move(snapshot.error()));
    if (snapshot->byte_length() < 12) return ContainerKind::Other;
    ContainerHeader header{};
    if (auto read = snapshot->read_exact(header); !read) return std::unexpected(AudioError::io(std::move(read.error())));
    return signature_kind(header);
}

// Releases the stream and the sample buffer but keeps frames_decoded_ and description_, which
// next_packet still reads for its closing checks. Later calls to next_packet then return an empty
// optional, also after an error.
void AssetDecoder::finish() {
    finished_ = true;
    stream_ = {};
    samples_ = {};
}

std::expected<std::optional<pcm::DecodedPacket>, AudioError> AssetDecoder::next_packet() {
    if (finished_) return std::nullopt;
    for (;;) {
        // Taken before the decode call, which is handed the running count, so the packet carries
        // the index of its first frame: after 1024 decoded frames the next packet starts at 1024.
        const std::uint64_t first_frame = frames_decoded_;
        const auto decoded = decode_audio_snapshot(stream_, description_.sample_rate, description_.channels, limits_,
                                                   packet_frame_limit_, samples_, frames_decoded_, true);
        if (!decoded) {
            finish();
            return std::unexpected(decoded.error());
        }
        if (!*decoded) break;
        // A step can succeed without yielding samples; the loop then goes on, so callers do not
        // receive an empty packet.
        if (!samples_.empty()) return pcm::DecodedPacket{first_frame, samples_};
    }

    // The verdict needs the stream, so it has to be fetched before finish() resets it.
    const IntegrityVerdict verdict = finish_integrity_check(stream_);
    finish();
    if (frames_decoded_ == 0) return std::unexpected(AudioError::decode("audio contains no complete frames"));
    const ContainerKind kind = description_.container_kind;
    // Ogg, MP3 and Other are left out, so a differing declared count does not fail those sources.
    const bool counts_frames = kind == ContainerKind::Wav || kind == ContainerKind::Flac || kind == ContainerKind::Aiff;
    // Tested ahead of the integrity verdict, so a shortened file is reported with its two frame
    // counts instead of the more general integrity message.
    if (counts_frames && description_.declared_frames && *description_.declared_frames != frames_decoded_) {
        return std::unexpected(AudioError::decode("audio declares " + std::to_string(*description_.declared_frames) +
                                                  " frames but decoded " + std::to_string(frames_decoded_)));
    }
    if (verdict == IntegrityVerdict::Failed) return std::unexpected(AudioError::decode("audio integrity check failed"));
    return std::nullopt;
}

}  // namespace codec
