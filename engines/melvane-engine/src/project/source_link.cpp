/*
 * Ties audio and MIDI files on disk to a project by byte count and SHA-256 digest, and later
 * proves that a file still holds the same bytes. Linking resolves a path to its canonical form,
 * reads the contents, decodes or parses them and returns the path with its fingerprint. Verifying
 * resolves the path again, hashes the file and compares the result with the stored fingerprint.
 * Hashing of files on disk goes through check_source_file, which refuses links, so its callers
 * here resolve the path first. Failures come back as a SessionError in the std::expected, and no
 * state is kept between calls.
 */
#include "engine/project/source_link.hpp"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <string_view>
#include <utility>

#include "codec/asset_decoder.hpp"
#include "engine/model/project_validation.hpp"
#include "json/sha256_sink.hpp"
#include "platform/atomic_file.hpp"
#include "platform/bounded_read.hpp"
#include "platform/regular_file.hpp"

namespace engine {

namespace {

// Bytes asked for per read. It also sets how much is hashed between two looks at the cancel token.
constexpr std::size_t kReadChunk = 65536;

constexpr std::string_view kNotRegular = "file is not a regular source";
// One text covers a file that is not regular at opening, one swapped since the lookup and one over
// the limit, so a caller cannot tell these apart.
constexpr std::string_view kNotRegularOrTooLarge = "file is not a regular source or exceeds the project resource limit";
// The size in this text is fixed while the read is bounded by kMidiReferenceLimit, so the two must
// be changed together.
constexpr std::string_view kMidiNotRegular = "MIDI input must be a regular file of at most 16 MiB";

std::unexpected<SessionError> fail(SessionError error) { return std::unexpected(std::move(error)); }
std::unexpected<SessionError> invalid(std::string_view text) {
    return fail({SessionError::Invalid{std::string(text)}});
}
std::unexpected<SessionError> io(platform::IoError error) { return fail({SessionError::Io{std::move(error)}}); }
std::unexpected<SessionError> changed(const std::filesystem::path& path) {
    return fail({SessionError::AssetChanged{path}});
}
std::unexpected<SessionError> cancelled() { return fail({SessionError::Cancelled{}}); }

// check_source_file and read_midi_reference look at the entry without following a link, so a
// linked path has to pass through here first or it would be refused as not regular.
std::expected<std::filesystem::path, SessionError> resolve_canonical(const std::filesystem::path& path) {
    auto resolved = platform::canonical_path(path);
    if (!resolved) return io(std::move(resolved.error()));
    return std::move(*resolved);
}

// Uses the same sink and hex form as check_source_file, so digests from memory and from disk can
// be compared as strings.
std::string sha256_of(std::span<const std::uint8_t> bytes) {
    json::Sha256Sink digest;
    digest.append({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    return json::hex_digest(digest.finish());
}

// The switch has no default, so a compiler can warn when a new kind is not listed. The last return
// covers a value outside the enumerators.
bool is_container_of_assets(codec::ContainerKind kind) {
    switch (kind) {
        case codec::ContainerKind::Wav:
        case codec::ContainerKind::Flac:
        case codec::ContainerKind::Mp3:
        case codec::ContainerKind::Aiff:
        case codec::ContainerKind::Ogg:
            return true;
        case codec::ContainerKind::Other:
            return false;
    }
    return false;
}

}  // namespace

// Hashes the file in chunks and returns its hex digest and byte count. The limit is inclusive:
// with a limit of 1000, a file of 1000 bytes passes and one of 1001 is refused. A file that
// changes length while it is read is reported as changed rather than given a digest.
std::expected<SourceIdentity, SessionError> check_source_file(const std::filesystem::path& path, std::uint64_t limit,
                                                              const concurrency::CancelToken& token) {
    auto entry = platform::look_up_entry(path, platform::FollowLinks::No);
    if (!entry) return io(std::move(entry.error()));
    // The lookup succeeds with an empty value when there is no entry. It becomes ENOENT here so
    // that callers see an ordinary I/O error.
    if (!entry->has_value()) {
        return io(platform::IoError::from_errno(ENOENT, "looking up '" + path.string() + "'"));
    }
    if (!(*entry)->is_regular) return invalid(kNotRegular);

    auto opened = platform::RegularFile::open(path.string());
    if (!opened) {
        if (opened.error().kind == platform::RegularFile::OpenError::Kind::NotRegular) {
            return invalid(kNotRegularOrTooLarge);
        }
        return io(std::move(opened.error().io));
    }
    // The checks below use the opened file, because the path could name something else by now.
    // Device and inode together identify the file seen by the lookup.
    const platform::RegularFile& file = *opened;
    // Another file put in its place between the two looks is not this source.
    if (file.device() != (*entry)->device || file.inode() != (*entry)->inode || file.size() > limit) {
        return invalid(kNotRegularOrTooLarge);
    }

    // Allows one byte past the limit so that growth during the read shows up: a limit of 1000
    // gives a cap of 1001, and reading that last byte makes the total exceed the limit. At the
    // largest 64-bit value the addition would wrap to 0 and nothing would be read, so the limit
    // itself is used.
    const std::uint64_t cap = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
    json::Sha256Sink digest;
    std::array<std::byte, kReadChunk> buffer;
    std::uint64_t total = 0;
    for (;;) {
        if (token.is_cancelled()) return cancelled();
        const std::uint64_t room = cap - total;
        // Reached only when the limit is the largest 64-bit value. With a smaller limit, filling
        // the cap already returns below as changed.
        if (room == 0) break;
        // With a limit of 100000 the cap is 100001, so the first request is for 65536 bytes and,
        // if that is filled, the second is for the remaining 34465.
        const std::size_t want = room < buffer.size() ? static_cast<std::size_t>(room) : buffer.size();
        // Reads at an explicit offset, so a read that returns fewer bytes than asked is continued
        // from where it ended.
        auto n = file.read_at(total, std::span(buffer).first(want));
        if (!n) return io(std::move(n.error()));
        if (*n == 0) break;
        digest.append({reinterpret_cast<const char*>(buffer.data()), *n});
        total += *n;
        if (total > limit) return changed(path);
    }
    // Catches a change that stayed within the limit. A file of 5000 bytes when opened that yields
    // only 4000 was cut short, and its digest would describe neither state.
    if (total != file.size()) return changed(path);
    return SourceIdentity{json::hex_digest(digest.finish()), total};
}

std::expected<std::uint32_t, SessionError> check_asset_sample_rate(std::uint32_t rate) {
    if (rate == 0) return invalid("invalid asset sample rate");
    return rate;
}

// Fingerprints the file, decodes all of it, then fingerprints it again. The decoder is given a
// path rather than the handle that was hashed, so equal results on both sides are what tie the
// frame count to the stored digest.
std::expected<AudioAsset, SessionError> link_audio_asset(const std::filesystem::path& path,
                                                         const codec::DecodeLimits& limits,
                                                         std::uint64_t packet_frame_limit,
                                                         const concurrency::CancelToken& token) {
    auto source = resolve_canonical(path);
    if (!source) return std::unexpected(std::move(source.error()));
    auto before = check_source_file(*source, limits.max_encoded_bytes, token);
    if (!before) return std::unexpected(std::move(before.error()));

    auto decoder = codec::decode_audio_packets(source->string(), limits, packet_frame_limit);
    if (!decoder) return fail({SessionError::Audio{std::move(decoder.error())}});
    // Judged from the container the decoder found, not the file extension, and before any packet
    // is decoded.
    if (!is_container_of_assets(decoder->container_kind())) {
        return invalid("project assets must be WAV, FLAC, MP3, AIFF or Ogg audio");
    }
    const std::uint64_t channels = decoder->channel_count();
    // Must come before the loop, which divides by the channel count.
    if (channels == 0) return invalid("invalid audio asset identity, path or sample geometry");
    std::uint64_t frames = 0;
    // The samples are not kept. Decoding to the end is still needed to count the frames and to
    // find a damaged packet or a bad sample anywhere in the file.
    for (;;) {
        if (token.is_cancelled()) return cancelled();
        auto packet = codec::verify_decoded_audio(*decoder);
        if (!packet) return fail({SessionError::Audio{std::move(packet.error())}});
        if (!packet->has_value()) break;
        for (const float sample : (*packet)->samples) {
            if (!std::isfinite(sample)) return invalid("original audio contains nonfinite samples");
        }
        // The sample count covers all channels, so 2048 samples in 2 channels are 1024 frames.
        const std::uint64_t block = (*packet)->samples.size() / channels;
        // Compares with the room left instead of adding first, because an unsigned sum would wrap
        // round and look small.
        if (block > std::numeric_limits<std::uint64_t>::max() - frames) {
            return invalid("audio frame count exceeds the source clock");
        }
        frames += block;
    }

    auto after = check_source_file(*source, limits.max_encoded_bytes, token);
    if (!after) return std::unexpected(std::move(after.error()));
    // Compares whole identities. A mismatch throws away the decoded result, since it may belong to
    // other contents.
    if (*after != *before) return changed(*source);
    auto rate = check_asset_sample_rate(decoder->sample_rate());
    if (!rate) return std::unexpected(std::move(rate.error()));

    // A channel count above 255 does not fit the field, and a plain cast would turn 258 into 2.
    // Such a count is stored as 0, a value no other file can bring here because zero channels were
    // refused above. The canonical path is moved into the asset, so source must not be used after
    // this.
    AudioAsset asset{new_asset_id(),
                     std::move(*source),
                     {before->size, std::move(before->sha256)},
                     *rate,
                     static_cast<std::uint8_t>(channels <= 255 ? channels : 0),
                     frames};
    if (auto valid = validate_audio_asset(asset); !valid) return std::unexpected(std::move(valid.error()));
    return asset;
}

// Checks that the path still leads to the bytes recorded for the asset and returns the canonical
// path. A file that is not there gives AssetMissing with the asset id, while different contents
// give AssetChanged. Nothing is decoded, as the rate and frame count follow from the bytes.
std::expected<std::filesystem::path, SessionError> verify_audio_source(const AudioAsset& asset,
                                                                       const std::filesystem::path& path,
                                                                       const concurrency::CancelToken& token) {
    auto present = platform::look_up_entry(path, platform::FollowLinks::Yes);
    if (!present) return io(std::move(present.error()));
    if (!present->has_value()) return fail({SessionError::AssetMissing{asset.id, path}});
    auto source = resolve_canonical(path);
    if (!source) return std::unexpected(std::move(source.error()));
    auto opened = platform::RegularFile::open(source->string());
    // Comparing sizes first saves hashing a file that cannot match. It also picks the error: the
    // recorded size is the limit for the check below, so a file grown from 4000 to 5000 bytes
    // would otherwise be refused as too large instead of changed.
    if (opened && opened->size() != asset.fingerprint.encoded_bytes) return changed(*source);
    if (!opened && opened.error().kind == platform::RegularFile::OpenError::Kind::Io) {
        return io(std::move(opened.error().io));
    }
    // A file that is not regular is refused by the check with its own text.
    auto identity = check_source_file(*source, asset.fingerprint.encoded_bytes, token);
    if (!identity) return std::unexpected(std::move(identity.error()));
    if (identity->sha256 != asset.fingerprint.sha256) return changed(*source);
    return std::move(*source);
}

// Takes the first asset with this id and checks it at its stored path. An id the project does not
// hold gives Missing, which differs from AssetMissing for a known asset whose file is gone.
std::expected<std::filesystem::path, SessionError> verify_asset_source(const Project& project, const AssetId& asset,
                                                                       const concurrency::CancelToken& token) {
    for (const AudioAsset& candidate : project.assets) {
        if (candidate.id == asset) return verify_audio_source(candidate, candidate.path, token);
    }
    return fail({SessionError::Missing{format_id_hyphenated(asset)}});
}

// I/O errors keep their details. Any other failure of the bounded read gets the one fixed text.
std::expected<std::vector<std::uint8_t>, SessionError> read_midi_bytes(const std::filesystem::path& path) {
    auto bytes = platform::read_bounded_file(path, kMidiReferenceLimit);
    if (!bytes) {
        if (bytes.error().kind == platform::BoundedReadError::Kind::Io) return io(std::move(bytes.error().io));
        return invalid(kMidiNotRegular);
    }
    return std::move(*bytes);
}

std::expected<void, SessionError> check_midi_bytes(const std::filesystem::path& path,
                                                   std::span<const std::uint8_t> bytes,
                                                   const AssetFingerprint& fingerprint) {
    // The size is compared first, so bytes of another length are refused without hashing. The path
    // is not read and only names the file in the error.
    if (bytes.size() != fingerprint.encoded_bytes || sha256_of(bytes) != fingerprint.sha256) return changed(path);
    return {};
}

// Returns the raw bytes together with the file parsed from them, so a caller can fingerprint
// exactly what was parsed. The token is looked at before the lookup and after the read, but not
// during the read or the parse.
std::expected<MidiReference, SessionError> read_midi_reference(const std::filesystem::path& path,
                                                               const concurrency::CancelToken& token) {
    if (token.is_cancelled()) return cancelled();
    auto entry = platform::look_up_entry(path, platform::FollowLinks::No);
    if (!entry) return io(std::move(entry.error()));
    if (!entry->has_value()) {
        return io(platform::IoError::from_errno(ENOENT, "looking up '" + path.string() + "'"));
    }
    if (!(*entry)->is_regular) return invalid(kMidiNotRegular);

    auto bytes = read_midi_bytes(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (token.is_cancelled()) return cancelled();
    auto parsed = midi::parse_midi_file(*bytes);
    if (!parsed) return invalid(parsed.error().message());
    return MidiReference{std::move(*bytes), std::move(*parsed)};
}

// Needs no second look at the file, unlike audio linking: the digest is computed from the same
// bytes in memory that were parsed.
std::expected<MidiLink, SessionError> link_midi_reference(const std::filesystem::path& path,
                                                          std::optional<std::uint64_t> track,
                                                          const concurrency::CancelToken& token) {
    if (token.is_cancelled()) return cancelled();
    auto source = resolve_canonical(path);
    if (!source) return std::unexpected(std::move(source.error()));
    auto reference = read_midi_reference(*source, token);
    if (!reference) return std::unexpected(std::move(reference.error()));
    // Track indexes start at 0, so a file with 3 tracks accepts 0 to 2. Without a track there is
    // nothing to check.
    if (track && *track >= reference->file.tracks.size()) {
        return invalid("MIDI reference track index is outside the file");
    }
    return MidiLink{std::move(*source), {reference->bytes.size(), sha256_of(reference->bytes)}};
}

// Hashes the file without parsing it. The limit is the general MIDI one, not the recorded size, so
// a file that grew but stays within the limit is reported as changed.
std::expected<std::filesystem::path, SessionError> verify_midi_source(const std::filesystem::path& path,
                                                                      const AssetFingerprint& fingerprint,
                                                                      const concurrency::CancelToken& token) {
    auto source = resolve_canonical(path);
    if (!source) return std::unexpected(std::move(source.error()));
    auto identity = check_source_file(*source, kMidiReferenceLimit, token);
    if (!identity) return std::unexpected(std::move(identity.error()));
    if (identity->size != fingerprint.encoded_bytes || identity->sha256 != fingerprint.sha256) {
        return changed(*source);
    }
    return std::move(*source);
}

// Sends a vocal reference through the project's asset list and a MIDI reference straight to its
// own path and fingerprint. The stored track index is handed on as it is.
std::expected<VerifiedReference, SessionError> verify_reference_source(const Project& project,
                                                                       const ReferenceSource& source,
                                                                       const concurrency::CancelToken& token) {
    if (const auto* vocal = std::get_if<ReferenceSource::Vocal>(&source.value)) {
        auto path = verify_asset_source(project, vocal->asset, token);
        if (!path) return std::unexpected(std::move(path.error()));
        return VerifiedReference{VerifiedReference::Vocal{}, std::move(*path)};
    }
    const auto& midi_source = std::get<ReferenceSource::Midi>(source.value);
    auto path = verify_midi_source(midi_source.path, midi_source.fingerprint, token);
    if (!path) return std::unexpected(std::move(path.error()));
    return VerifiedReference{VerifiedReference::Midi{midi_source.track}, std::move(*path)};
}

std::expected<ReferenceTrack, SessionError> make_midi_reference(const std::filesystem::path& path,
                                                                std::optional<std::uint64_t> track,
                                                                const pitch::AlignmentConfig& config,
                                                                std::vector<pitch::ManualMatch> manual,
                                                                const concurrency::CancelToken& token) {
    // Checked before the disk is touched, so a bad configuration fails without reading the file.
    if (auto valid = pitch::validate_alignment_config(config); !valid) return invalid(valid.error().message());
    auto link = link_midi_reference(path, track, token);
    if (!link) return std::unexpected(std::move(link.error()));
    return ReferenceTrack{
        {ReferenceSource::Midi{std::move(link->path), track, std::move(link->fingerprint)}}, config, std::move(manual)};
}

}  // namespace engine
