#pragma once
// The user's own files a project refers to: audio sources and MIDI
// references are linked by canonical path and byte identity (size and
// SHA-256), never copied, and verified again before they are used.
//
// Only regular files count: folders, symbolic links, FIFOs, devices and
// sockets are refused without being read. A file whose bytes no longer hash
// to the recorded identity is AssetChanged, also for MIDI files. Every call
// runs on the caller's thread, takes no lock and tests the token before each
// 64 KiB read and each decoded block. [any-thread]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "codec/decode_limits.hpp"
#include "engine/model/project.hpp"
#include "engine/model/session_error.hpp"
#include "midi/parsed_midi_file.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

// The largest MIDI reference, in bytes (16 MiB).
inline constexpr std::uint64_t kMidiReferenceLimit = 16777216;

struct SourceIdentity {
    std::string sha256;  // 64 lower-case hexadecimal digits
    std::uint64_t size = 0;

    friend bool operator==(const SourceIdentity&, const SourceIdentity&) = default;
};

// Hashes the regular file at `path`, at most `limit` bytes (the largest u64:
// no limit). Errors: Invalid "file is not a regular source" for anything but
// a regular file at the path itself; Invalid "file is not a regular source
// or exceeds the project resource limit" when the opened file is not that
// file, not regular or longer than the limit; Cancelled; Io; AssetChanged
// when the file grows past the limit or its length changes while it is read.
[[nodiscard]] std::expected<SourceIdentity, SessionError> check_source_file(const std::filesystem::path& path,
                                                                            std::uint64_t limit,
                                                                            const concurrency::CancelToken& token);

// Links an audio file: its canonical path, identity, rate, channels and the
// frames a full decode counts, with a fresh id. The file is hashed before and
// after the decode (AssetChanged when the two differ). Errors:
// check_source_file's; Audio with the decoder's error; Invalid "project
// assets must be WAV, FLAC, MP3, AIFF or Ogg audio", "original audio contains
// nonfinite samples", "audio frame count exceeds the source clock",
// "invalid asset sample rate", "invalid audio asset identity, path or sample
// geometry"; Cancelled; Io (a path that cannot be resolved).
[[nodiscard]] std::expected<AudioAsset, SessionError> link_audio_asset(const std::filesystem::path& path,
                                                                       const codec::DecodeLimits& limits,
                                                                       std::uint64_t packet_frame_limit,
                                                                       const concurrency::CancelToken& token);

// `rate` when it is not 0, else Invalid "invalid asset sample rate".
[[nodiscard]] std::expected<std::uint32_t, SessionError> check_asset_sample_rate(std::uint32_t rate);

// The canonical form of `path` when the file there still has the asset's
// identity. Errors: AssetMissing (the asset's id and `path` as given) when
// nothing is there; AssetChanged; check_source_file's; Io.
[[nodiscard]] std::expected<std::filesystem::path, SessionError> verify_audio_source(
    const AudioAsset& asset, const std::filesystem::path& path, const concurrency::CancelToken& token);

// verify_audio_source at the recorded path of the project's first asset
// with `asset`; Missing with the bare id when there is none.
[[nodiscard]] std::expected<std::filesystem::path, SessionError> verify_asset_source(
    const Project& project, const AssetId& asset, const concurrency::CancelToken& token);

// The bytes of the regular file at `path`, read once, at most 16 MiB, no link
// followed. Errors: Invalid "MIDI input must be a regular file of at most 16
// MiB"; Io.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, SessionError> read_midi_bytes(
    const std::filesystem::path& path);

// AssetChanged at `path` unless `bytes` have the length and SHA-256 of
// `fingerprint`.
[[nodiscard]] std::expected<void, SessionError> check_midi_bytes(const std::filesystem::path& path,
                                                                 std::span<const std::uint8_t> bytes,
                                                                 const AssetFingerprint& fingerprint);

struct MidiReference {
    std::vector<std::uint8_t> bytes;
    midi::ParsedMidiFile file;
};

// Reads and parses the regular file at `path` (already canonical), at most
// 16 MiB. Errors: Invalid "MIDI input must be a regular file of at most 16
// MiB"; Invalid with midi-core's message of a parse failure; Cancelled; Io.
[[nodiscard]] std::expected<MidiReference, SessionError> read_midi_reference(const std::filesystem::path& path,
                                                                             const concurrency::CancelToken& token);

struct MidiLink {
    std::filesystem::path path;  // canonical
    AssetFingerprint fingerprint;

    friend bool operator==(const MidiLink&, const MidiLink&) = default;
};

// Links a MIDI file; `track`, when given, must name one of its tracks
// (Invalid "MIDI reference track index is outside the file"); none lets the
// melody track be picked later. read_midi_reference's errors; Io.
[[nodiscard]] std::expected<MidiLink, SessionError> link_midi_reference(const std::filesystem::path& path,
                                                                        std::optional<std::uint64_t> track,
                                                                        const concurrency::CancelToken& token);

// The canonical form of `path` when the MIDI file there still has
// `fingerprint`. Errors: AssetChanged; check_source_file's (16 MiB); Io, also
// when nothing is there.
[[nodiscard]] std::expected<std::filesystem::path, SessionError> verify_midi_source(
    const std::filesystem::path& path, const AssetFingerprint& fingerprint, const concurrency::CancelToken& token);

// What a verified reference source is, with its canonical path.
struct VerifiedReference {
    struct Vocal {
        friend bool operator==(const Vocal&, const Vocal&) = default;
    };
    struct Midi {
        std::optional<std::uint64_t> track;
        friend bool operator==(const Midi&, const Midi&) = default;
    };

    std::variant<Vocal, Midi> kind;
    std::filesystem::path path;

    friend bool operator==(const VerifiedReference&, const VerifiedReference&) = default;
};

// A vocal source through verify_asset_source, a MIDI one through
// verify_midi_source; their errors.
[[nodiscard]] std::expected<VerifiedReference, SessionError> verify_reference_source(
    const Project& project, const ReferenceSource& source, const concurrency::CancelToken& token);

// A clip reference on a MIDI file: `config` must pass the alignment check
// (Invalid with its message), then the file is linked as
// link_midi_reference does; the result carries `config` and `manual` as given.
[[nodiscard]] std::expected<ReferenceTrack, SessionError> make_midi_reference(const std::filesystem::path& path,
                                                                              std::optional<std::uint64_t> track,
                                                                              const pitch::AlignmentConfig& config,
                                                                              std::vector<pitch::ManualMatch> manual,
                                                                              const concurrency::CancelToken& token);

}  // namespace engine
