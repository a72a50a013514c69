#pragma once
// Content keys of the engine's cached derivations. A key is the SHA-256 of a
// compact JSON array: a versioned tag, then every input of the derivation in a
// fixed order, each written with its record's own writer. The text streams into
// the digest and is not kept; pass `echo` to receive the same bytes as well.
// Every operation is [any-thread]; the only failure is a writer's (the
// engine's Json error), and then no key results.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string_view>

#include "codec/export_settings.hpp"
#include "engine/model/project.hpp"
#include "engine/service/engine_fault.hpp"
#include "json/sha256_sink.hpp"
#include "json/writer.hpp"
#include "pcm/frame_range.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "pitch/correction/correction.hpp"
#include "pitch/harmony/harmony_voice.hpp"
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
inline constexpr std::string_view kLeadOriginKeyTag = "melvane/lead-origin-v1";
inline constexpr std::string_view kMixOriginKeyTag = "melvane/mix-origin-v1";
inline constexpr std::string_view kLeadKeyTag = "melvane/lead-v7";
inline constexpr std::string_view kVoiceRequestKeyTag = "melvane/voice-request-v1";
inline constexpr std::string_view kVoiceInputKeyTag = "melvane/voice-input-v3";
inline constexpr std::string_view kVoiceOriginKeyTag = "melvane/voice-origin-v1";
inline constexpr std::string_view kVoiceKeyTag = "melvane/voice-v4";
inline constexpr std::string_view kVoiceAttacksKeyTag = "melvane/voice-attacks-v1";
inline constexpr std::string_view kAssetOwnerTag = "melvane/asset-owner-v1";
inline constexpr std::string_view kProjectOwnerTag = "melvane/project-owner-v1";

// The two content digests of one analysis record.
struct ContentDigests {
    ContentDigest pitch{};  // of the record's PitchTrack
    ContentDigest notes{};  // of the record's NoteSequence
    friend bool operator==(const ContentDigests&, const ContentDigests&) = default;
};

// Element writers shared by the keys.
// [7,255,0,...]: the 32 bytes as separate decimal numbers.
void write_digest(json::Writer& writer, const json::Sha256Digest& digest);
void write_digest(json::Writer& writer, const ArtifactKey& key);
// {"pitch":[...],"notes":[...]}.
void write_content_digests(json::Writer& writer, const ContentDigests& digests);
// ["natural","preview"].
void write_engine_quality(json::Writer& writer, codec::RenderEngine engine, codec::RenderQuality quality);

// ["<tag>",<elements>...]: `elements` writes each further element in order.
// A writer failure is the engine's Json error, and no key results.
[[nodiscard]] std::expected<ArtifactKey, EngineFault> digest_key(std::string_view tag,
                                                                 const std::function<void(json::Writer&)>& elements,
                                                                 json::Sink* echo = nullptr);

// "melvane/decode-v1": the asset's fingerprint, sample rate, channels, source frames.
[[nodiscard]] std::expected<ArtifactKey, EngineFault> digest_decode_key(const AudioAsset& asset,
                                                                        json::Sink* echo = nullptr);
// "project/pitch-v1": the asset's fingerprint and sample rate, the detector, its thresholds.
[[nodiscard]] std::expected<ArtifactKey, EngineFault> digest_pitch_key(const AudioAsset& asset,
                                                                       pitch::PitchDetectorKind detector,
                                                                       const pitch::DetectionThresholds& thresholds,
                                                                       json::Sink* echo = nullptr);
// "project/spectrum-v1": the pitch key.
[[nodiscard]] std::expected<ArtifactKey, EngineFault> digest_spectrum_key(const ArtifactKey& pitch_key,
                                                                          json::Sink* echo = nullptr);
// "project/notes-v3": the pitch key, the segmentation settings.
[[nodiscard]] std::expected<ArtifactKey, EngineFault> digest_notes_key(const ArtifactKey& pitch_key,
                                                                       const pitch::NoteSegmentation& segmentation,
                                                                       json::Sink* echo = nullptr);
// "project/note-region-v1": the fingerprint, the analysis's pitch digest, the
// region, the segmentation settings.
[[nodiscard]] std::expected<ArtifactKey, EngineFault> digest_note_region_key(
    const AssetFingerprint& fingerprint, const ContentDigest& pitch_digest, pcm::FrameRange region,
    const pitch::NoteSegmentation& segmentation, json::Sink* echo = nullptr);
// "melvane/prepared-v2": the fingerprint, the analysis's pitch digest, the
// source range (none: the whole source, null).
[[nodiscard]] std::expected<ArtifactKey, EngineFault> digest_prepared_key(const AssetFingerprint& fingerprint,
                                                                          const ContentDigest& pitch_digest,
                                                                          std::optional<pcm::FrameRange> range,
                                                                          json::Sink* echo = nullptr);
// "melvane/attacks-v1": the fingerprint, the decoded buffer's rate and frame count.
[[nodiscard]] std::expected<ArtifactKey, EngineFault> digest_attacks_key(const AssetFingerprint& fingerprint,
                                                                         std::uint32_t sample_rate,
                                                                         std::uint64_t frames,
                                                                         json::Sink* echo = nullptr);
// "melvane/lead-attacks-v1": the clip, the fingerprint, the attached
// analysis's pitch digest (none: null), [engine,quality].
[[nodiscard]] std::expected<ArtifactKey, EngineFault> digest_lead_attacks_key(
    const ClipId& clip, const AssetFingerprint& fingerprint, const std::optional<ContentDigest>& pitch_digest,
    codec::RenderEngine engine, codec::RenderQuality quality, json::Sink* echo = nullptr);
// "melvane/lead-origin-v1": the same elements, then the rendered range from
// the clip's start; one entry per clip, range and render setting, whatever
// its edits.
[[nodiscard]] std::expected<ArtifactKey, EngineFault> digest_lead_origin_key(
    const ClipId& clip, const AssetFingerprint& fingerprint, const std::optional<ContentDigest>& pitch_digest,
    codec::RenderEngine engine, codec::RenderQuality quality, pcm::FrameRange relative, json::Sink* echo = nullptr);

// "melvane/mix-origin-v1": the project, the render range, the render rate;
// one entry per project and range, whatever its stems.
[[nodiscard]] std::expected<ArtifactKey, EngineFault> digest_mix_origin_key(const json::Uuid& project,
                                                                            pcm::FrameRange range,
                                                                            std::uint32_t sample_rate,
                                                                            json::Sink* echo = nullptr);

// The owners that cache entries are put with, so that a closed project's
// entries can be dropped together. All zero (no owner) when not written.
// "melvane/asset-owner-v1": the fingerprint; every entry derived from the asset.
[[nodiscard]] ArtifactKey asset_cache_owner(const AssetFingerprint& fingerprint);
// "melvane/project-owner-v1": the project id; the project's mixes.
[[nodiscard]] ArtifactKey project_cache_owner(const json::Uuid& project);

// Which notes a lead renders from.
enum class LeadNoteSource : std::uint8_t { Original, Corrected };

// Everything a rendered lead range depends on.
struct LeadKeyInputs {
    const AssetFingerprint& fingerprint;
    const Clip& clip;                       // time map, warp transients, own notes, note formants, target regions
    const pitch::CorrectionLayers& layers;  // project, track, note and selection layers of the clip
    const std::optional<ContentDigests>& analysis;  // of the attached analysis, if any
    const fx::FormantSettings& formant;             // the project's
    const codec::RenderSettings& render;            // of this render
    const TuningSettings& tuning;                   // the project's
    LeadNoteSource notes;
    pcm::FrameRange range;  // rendered frames
};

// "melvane/lead-v7": the inputs in their order above, the clip's own notes as
// the SHA-256 of their compact JSON (null when the clip has none).
[[nodiscard]] std::expected<ArtifactKey, EngineFault> digest_lead_key(const LeadKeyInputs& inputs,
                                                                      json::Sink* echo = nullptr);
// "melvane/voice-request-v1": the fingerprint, the clip, the digests (the
// clip's own notes' digest as "notes" when it has notes), the voice as
// [id,mode,settings] with the offset 0 and a neutral mix, so that placing or
// mixing a voice keeps its key; [engine,quality]; the concert pitch.
[[nodiscard]] std::expected<ArtifactKey, EngineFault> digest_voice_request_key(
    const AssetFingerprint& fingerprint, const ClipId& clip, const ContentDigests& digests,
    const pitch::VoiceSpec& voice, codec::RenderEngine engine, codec::RenderQuality quality, double concert_pitch_hz,
    json::Sink* echo = nullptr);
// "melvane/voice-input-v3": the fingerprint, the analysis's pitch digest,
// [engine,quality], then the plan's target curve, formant shift (null when
// not finite), guide spans (null when none) and time map.
[[nodiscard]] std::expected<ArtifactKey, EngineFault> digest_voice_input_key(
    const AssetFingerprint& fingerprint, const ContentDigest& pitch_digest, codec::RenderEngine engine,
    codec::RenderQuality quality, const pitch::VoicePlan& plan, json::Sink* echo = nullptr);
// "melvane/voice-origin-v1": the fingerprint, the analysis's pitch digest,
// [engine,quality], the clip, the voice id.
[[nodiscard]] std::expected<ArtifactKey, EngineFault> digest_voice_origin_key(
    const AssetFingerprint& fingerprint, const ContentDigest& pitch_digest, codec::RenderEngine engine,
    codec::RenderQuality quality, const ClipId& clip, std::uint64_t voice_id, json::Sink* echo = nullptr);
// "melvane/voice-v4": the voice-input key, the clip's time map and voice warp
// transients, the render rate, the voice span.
[[nodiscard]] std::expected<ArtifactKey, EngineFault> digest_voice_key(const ArtifactKey& voice_input_key,
                                                                       const resample::TimeMap& clip_time_map,
                                                                       WarpTransients voice_warp_transients,
                                                                       std::uint32_t render_rate, pcm::FrameRange span,
                                                                       json::Sink* echo = nullptr);
// "melvane/voice-attacks-v1": the voice-input key, whether the clip's time map
// is not the identity.
[[nodiscard]] std::expected<ArtifactKey, EngineFault> digest_voice_attacks_key(const ArtifactKey& voice_input_key,
                                                                               bool warped, json::Sink* echo = nullptr);

// The two content digests of an analysis: the compact JSON object of the
// record alone, no tag around it.
[[nodiscard]] std::expected<ContentDigest, EngineFault> digest_pitch_track(const pitch::PitchTrack& track,
                                                                           json::Sink* echo = nullptr);
[[nodiscard]] std::expected<ContentDigest, EngineFault> digest_serialized_notes(const pitch::NoteSequence& notes,
                                                                                json::Sink* echo = nullptr);

}  // namespace engine
