#pragma once
// Content keys of the engine's cached derivations. A key is the SHA-256 of a
// compact JSON array: a versioned tag, then every input of the derivation in a
// fixed order, each written with its record's own writer. The text streams into
// the digest and is not kept; pass `echo` to receive the same bytes as well.
// Every operation is [any-thread].
//
// Keys whose inputs are project records (fingerprints, time maps, clip
// records) are built beside those records.

#include <cstdint>
#include <expected>
#include <functional>
#include <string_view>

#include "codec/export_settings.hpp"
#include "engine/service/engine_fault.hpp"
#include "json/sha256_sink.hpp"
#include "json/writer.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "pitch/notes/note_segmentation.hpp"
#include "pitch/notes/note_sequence.hpp"

namespace engine {

// 32 bytes, compared byte for byte.
struct ArtifactKey {
    json::Sha256Digest bytes{};
    friend bool operator==(const ArtifactKey&, const ArtifactKey&) = default;
};

// SHA-256 of one record's compact JSON (a pitch track, a note sequence).
using ContentDigest = json::Sha256Digest;

inline constexpr std::string_view kDecodeKeyTag = "melvane/decode-v1";
inline constexpr std::string_view kPitchKeyTag = "project/pitch-v1";
inline constexpr std::string_view kSpectrumKeyTag = "project/spectrum-v1";
inline constexpr std::string_view kNotesKeyTag = "project/notes-v3";
inline constexpr std::string_view kNoteRegionKeyTag = "project/note-region-v1";
inline constexpr std::string_view kPreparedKeyTag = "melvane/prepared-v2";
inline constexpr std::string_view kAttacksKeyTag = "melvane/attacks-v1";
inline constexpr std::string_view kLeadAttacksKeyTag = "melvane/lead-attacks-v1";
inline constexpr std::string_view kLeadKeyTag = "melvane/lead-v7";
inline constexpr std::string_view kVoiceRequestKeyTag = "melvane/voice-request-v1";
inline constexpr std::string_view kVoiceInputKeyTag = "melvane/voice-input-v3";
inline constexpr std::string_view kVoiceOriginKeyTag = "melvane/voice-origin-v1";
inline constexpr std::string_view kVoiceKeyTag = "melvane/voice-v4";
inline constexpr std::string_view kVoiceAttacksKeyTag = "melvane/voice-attacks-v1";

// Element writers shared by the keys.
// [7,255,0,...]: the 32 bytes as separate decimal numbers.
void write_digest(json::Writer& writer, const json::Sha256Digest& digest);
void write_digest(json::Writer& writer, const ArtifactKey& key);
// ["natural","preview"].
void write_engine_quality(json::Writer& writer, codec::RenderEngine engine, codec::RenderQuality quality);

// ["<tag>",<elements>...]: `elements` writes each further element in order.
// A writer failure is the engine's Json error, and no key results.
[[nodiscard]] std::expected<ArtifactKey, EngineFault> digest_key(
    std::string_view tag, const std::function<void(json::Writer&)>& elements, json::Sink* echo = nullptr);

// "project/spectrum-v1": the pitch key.
[[nodiscard]] std::expected<ArtifactKey, EngineFault> digest_spectrum_key(const ArtifactKey& pitch_key,
                                                                          json::Sink* echo = nullptr);
// "project/notes-v3": the pitch key, the segmentation settings.
[[nodiscard]] std::expected<ArtifactKey, EngineFault> digest_notes_key(const ArtifactKey& pitch_key,
                                                                       const pitch::NoteSegmentation& segmentation,
                                                                       json::Sink* echo = nullptr);
// "melvane/voice-attacks-v1": the voice-input key, whether the clip's time map
// is not the identity.
[[nodiscard]] std::expected<ArtifactKey, EngineFault> digest_voice_attacks_key(const ArtifactKey& voice_input_key,
                                                                               bool warped,
                                                                               json::Sink* echo = nullptr);

// The two content digests of an analysis: the compact JSON object of the
// record alone, no tag around it.
[[nodiscard]] std::expected<ContentDigest, EngineFault> digest_pitch_track(const pitch::PitchTrack& track,
                                                                           json::Sink* echo = nullptr);
[[nodiscard]] std::expected<ContentDigest, EngineFault> digest_serialized_notes(const pitch::NoteSequence& notes,
                                                                                json::Sink* echo = nullptr);

}  // namespace engine
