#pragma once
// A file opened for decoding: exactly the bytes it had when it was opened,
// checked against the encoded-byte limit, and the AIFF and WAV chunk walks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "codec/audio_error.hpp"
#include "codec/byte_source.hpp"
#include "codec/decode_limits.hpp"
#include "platform/regular_file.hpp"

namespace codec {

// Read-only, positioned at 0 when opened; reads stop at the length of
// opening, so bytes appended later are never seen. Closes the file when
// dropped.
class AudioFileSnapshot final : public ByteSource {
public:
    [[nodiscard]] std::expected<std::size_t, platform::IoError> read(std::span<std::byte> out) override;
    std::uint64_t byte_length() const override { return file_.size(); }

private:
    friend std::expected<AudioFileSnapshot, AudioError> open_audio_snapshot(const std::string&, const DecodeLimits&);
    explicit AudioFileSnapshot(platform::RegularFile file) : file_(std::move(file)) {}

    platform::RegularFile file_;
};

// [any-thread] Errors: InvalidInput "audio source '<path>' is not a regular
// file" (symbolic links, folders, FIFOs, devices); LimitExceeded "encoded byte
// count" for a file above max_encoded_bytes; IoError when it cannot be opened.
[[nodiscard]] std::expected<AudioFileSnapshot, AudioError> open_audio_snapshot(const std::string& path,
                                                                               const DecodeLimits& limits);

// The file's first 12 bytes.
using ContainerHeader = std::array<std::byte, 12>;

// Walks the chunk list of a "FORM" "AIFF"/"AIFC" file and returns the frame
// count of its COMM chunk; returns std::nullopt, without moving the position,
// for any other file. Errors: DecodeError "invalid or truncated AIFF chunk" for
// a FORM size past the file, a chunk past the FORM, no SSND chunk, or SSND
// before COMM; IoError for failed or refused reads. Leaves the position
// anywhere: rewind before probing.
[[nodiscard]] std::expected<std::optional<std::uint32_t>, AudioError> inspect_aiff_chunks(
    ByteSource& snapshot, const ContainerHeader& header);

// The frame count that the data chunk of a "RIFF"/"RIFX"/"RF64" "WAVE" file
// of integer or float PCM declares (its size over the block size, RF64's
// 64-bit size), also when the file ends before the chunk does. std::nullopt
// for other files and codecs, for a size of 0 or 0xFFFFFFFF (written by
// streaming encoders: unknown), and for a header that ends early. Errors:
// IoError for failed reads. Leaves the position anywhere.
[[nodiscard]] std::expected<std::optional<std::uint64_t>, AudioError> inspect_wav_chunks(
    ByteSource& snapshot, const ContainerHeader& header);

}  // namespace codec
