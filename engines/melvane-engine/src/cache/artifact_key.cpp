// The engine's content keys.
//   1. Streaming a key into SHA-256 (and an echo); shared element writers
//   2. Asset keys: decode, pitch, note region, prepared, attacks
//   3. Lead keys: lead attacks, lead
//   4. Voice keys: request, input, origin, voice
//   5. Keys over other keys: spectrum, notes, voice attacks
//   6. The two content digests of an analysis

#include "engine/cache/artifact_key.hpp"

#include <utility>

#include "engine/model/project_json.hpp"
#include "fx/formant_shift_json.hpp"
#include "harmony/scale_json.hpp"
#include "pitch/analysis/pitch_track_json.hpp"
#include "pitch/correction/correction_json.hpp"
#include "pitch/harmony/harmony_voice_json.hpp"
#include "pitch/notes/note_sequence_json.hpp"

namespace engine {
namespace {

// Hands every byte to the digest and, when asked, to a second sink.
class TeeSink final : public json::Sink {
public:
    // The echo may be null. Both sinks are borrowed and must outlive this object.
    TeeSink(json::Sha256Sink& digest, json::Sink* echo) : digest_(digest), echo_(echo) {}
    void append(std::string_view bytes) override {
        digest_.append(bytes);
        if (echo_ != nullptr) echo_->append(bytes);
    }

private:
    json::Sha256Sink& digest_;
    json::Sink* echo_;
};

std::expected<json::Sha256Digest, EngineFault> digest_written(const std::function<void(json::Writer&)>& write,
                                                              json::Sink* echo) {
    // The JSON goes into the hash as it is written, without a text buffer in between. Compact
    // style is part of the key: other spacing would give other bytes and so other digests.
    json::Sha256Sink digest;
    TeeSink sink(digest, echo);
    json::Writer writer(sink, json::Style::Compact);
    write(writer);
    // Checked before finish, so that a write that failed halfway never yields a digest of partial
    // text.
    if (auto status = writer.status(); !status) return std::unexpected(to_engine_fault(std::move(status.error())));
    return digest.finish();
}

void write_range(json::Writer& w, pcm::FrameRange range) { w.sample_span(range.start, range.end); }

}  // namespace

void write_digest(json::Writer& writer, const json::Sha256Digest& digest) {
    writer.begin_array();
    // Writes the bytes as numbers, so a digest starting with the bytes 0 and 255 begins [0,255.
    // Changing this form would change every key that contains another digest.
    for (const std::uint8_t byte : digest) writer.value(byte);
    writer.end_array();
}

void write_digest(json::Writer& writer, const ArtifactKey& key) { write_digest(writer, key.bytes); }

void write_content_digests(json::Writer& writer, const ContentDigests& digests) {
    // The order of the two members is fixed here, because the hash depends on the order of the
    // bytes.
    writer.begin_object();
    writer.key("pitch");
    write_digest(writer, digests.pitch);
    writer.key("notes");
    write_digest(writer, digests.notes);
    writer.end_object();
}

void write_engine_quality(json::Writer& writer, codec::RenderEngine engine, codec::RenderQuality quality) {
    // Wrapped in an array of its own, so the pair takes one position in the enclosing key.
    writer.begin_array();
    codec::write_render_engine(writer, engine);
    codec::write_render_quality(writer, quality);
    writer.end_array();
}

std::expected<ArtifactKey, EngineFault> digest_key(std::string_view tag,
                                                   const std::function<void(json::Writer&)>& elements,
                                                   json::Sink* echo) {
    auto digest = digest_written(
        [&](json::Writer& writer) {
            // A key is the digest of one array with the tag in front. The tag keeps kinds apart
            // whose elements are equal: a spectrum key holds nothing but a pitch key, and without
            // its tag another key over the same single digest would collide with it. The callback
            // writes elements into the open array and must close whatever it opens.
            writer.begin_array();
            writer.value(tag);
            elements(writer);
            writer.end_array();
        },
        echo);
    if (!digest) return std::unexpected(std::move(digest.error()));
    return ArtifactKey{*digest};
}

std::expected<ArtifactKey, EngineFault> digest_decode_key(const AudioAsset& asset, json::Sink* echo) {
    return digest_key(
        kDecodeKeyTag,
        [&](json::Writer& w) {
            // Covers the fingerprint together with the format of the asset, so a record that gives
            // another rate, channel count or length for the same fingerprint gets its own decoded
            // audio.
            write_asset_fingerprint(w, asset.fingerprint);
            w.value(asset.sample_rate);
            w.value(asset.channels);
            w.value(asset.source_frames);
        },
        echo);
}

std::expected<ArtifactKey, EngineFault> digest_pitch_key(const AudioAsset& asset, pitch::PitchDetectorKind detector,
                                                         const pitch::DetectionThresholds& thresholds,
                                                         json::Sink* echo) {
    return digest_key(
        kPitchKeyTag,
        [&](json::Writer& w) {
            write_asset_fingerprint(w, asset.fingerprint);
            w.value(asset.sample_rate);
            // The detector is written as text, so the key does not depend on the numeric value of
            // the enumerator. Changed thresholds give a new pitch key, and through it new spectrum
            // and notes keys.
            w.value(pitch::detector_kind_text(detector));
            pitch::write_detection_thresholds(w, thresholds);
        },
        echo);
}

std::expected<ArtifactKey, EngineFault> digest_note_region_key(const AssetFingerprint& fingerprint,
                                                               const ContentDigest& pitch_digest,
                                                               pcm::FrameRange region,
                                                               const pitch::NoteSegmentation& segmentation,
                                                               json::Sink* echo) {
    return digest_key(
        kNoteRegionKeyTag,
        [&](json::Writer& w) {
            write_asset_fingerprint(w, fingerprint);
            // Uses the digest of the pitch track itself, so two analyses with equal tracks share
            // their region notes, whatever settings led to them.
            write_digest(w, pitch_digest);
            write_range(w, region);
            pitch::write_note_segmentation(w, segmentation);
        },
        echo);
}

std::expected<ArtifactKey, EngineFault> digest_prepared_key(const AssetFingerprint& fingerprint,
                                                            const ContentDigest& pitch_digest,
                                                            std::optional<pcm::FrameRange> range, json::Sink* echo) {
    return digest_key(
        kPreparedKeyTag,
        [&](json::Writer& w) {
            write_asset_fingerprint(w, fingerprint);
            write_digest(w, pitch_digest);
            // A missing range is written as null rather than left out, so a request without a
            // range cannot match one with a range, and the array keeps its length.
            if (range) {
                write_range(w, *range);
            } else {
                w.null();
            }
        },
        echo);
}

std::expected<ArtifactKey, EngineFault> digest_attacks_key(const AssetFingerprint& fingerprint,
                                                           std::uint32_t sample_rate, std::uint64_t frames,
                                                           json::Sink* echo) {
    return digest_key(
        kAttacksKeyTag,
        [&](json::Writer& w) {
            // Takes no pitch digest, so these entries survive a new pitch analysis of the same
            // audio.
            write_asset_fingerprint(w, fingerprint);
            w.value(sample_rate);
            w.value(frames);
        },
        echo);
}

namespace {

// A key of one clip's per-clip entries: the clip, the take, its pitch and the render setting.
std::expected<ArtifactKey, EngineFault> digest_clip_entry_key(std::string_view tag, const ClipId& clip,
                                                              const AssetFingerprint& fingerprint,
                                                              const std::optional<ContentDigest>& pitch_digest,
                                                              codec::RenderEngine engine, codec::RenderQuality quality,
                                                              json::Sink* echo,
                                                              std::optional<pcm::FrameRange> relative = std::nullopt) {
    return digest_key(
        tag,
        [&](json::Writer& w) {
            w.value(clip.uuid);
            write_asset_fingerprint(w, fingerprint);
            // Null stands for a clip without a pitch digest and keeps the engine and quality at
            // the same position in both cases.
            if (pitch_digest) {
                write_digest(w, *pitch_digest);
            } else {
                w.null();
            }
            write_engine_quality(w, engine, quality);
            // Appended only when given. The callers with and without a range pass different tags,
            // so the differing length cannot make their keys meet.
            if (relative) {
                w.value(relative->start);
                w.value(relative->end);
            }
        },
        echo);
}

}  // namespace

std::expected<ArtifactKey, EngineFault> digest_lead_attacks_key(const ClipId& clip, const AssetFingerprint& fingerprint,
                                                                const std::optional<ContentDigest>& pitch_digest,
                                                                codec::RenderEngine engine,
                                                                codec::RenderQuality quality, json::Sink* echo) {
    // Passes no range, so a clip has one such key for a given take, pitch, engine and quality.
    return digest_clip_entry_key(kLeadAttacksKeyTag, clip, fingerprint, pitch_digest, engine, quality, echo);
}

std::expected<ArtifactKey, EngineFault> digest_lead_origin_key(const ClipId& clip, const AssetFingerprint& fingerprint,
                                                               const std::optional<ContentDigest>& pitch_digest,
                                                               codec::RenderEngine engine, codec::RenderQuality quality,
                                                               pcm::FrameRange relative, json::Sink* echo) {
    // The range separates several spans of one clip, which otherwise share everything in this key.
    return digest_clip_entry_key(kLeadOriginKeyTag, clip, fingerprint, pitch_digest, engine, quality, echo, relative);
}

std::expected<ArtifactKey, EngineFault> digest_mix_origin_key(const json::Uuid& project, pcm::FrameRange range,
                                                              std::uint32_t sample_rate, json::Sink* echo) {
    return digest_key(
        kMixOriginKeyTag,
        [&](json::Writer& w) {
            // Names the project and the span but nothing of the mix's content, so the key stays
            // the same when the project is edited. A later value stored under it replaces the
            // earlier one.
            w.value(project);
            w.value(range.start);
            w.value(range.end);
            w.value(sample_rate);
        },
        echo);
}

ArtifactKey asset_cache_owner(const AssetFingerprint& fingerprint) {
    return digest_key(kAssetOwnerTag, [&](json::Writer& w) { write_asset_fingerprint(w, fingerprint); })
        .value_or(ArtifactKey{});
}

ArtifactKey project_cache_owner(const json::Uuid& project) {
    // Has its own tag, so the owner key of a project differs from the owner key of an asset.
    return digest_key(kProjectOwnerTag, [&](json::Writer& w) { w.value(project); }).value_or(ArtifactKey{});
}

std::expected<ArtifactKey, EngineFault> digest_lead_key(const LeadKeyInputs& in, json::Sink* echo) {
    // Digested before the key is streamed, because the callback below returns nothing and could
    // not report this error.
    std::optional<ContentDigest> own_notes;
    if (in.clip.notes) {
        auto digest = digest_serialized_notes(*in.clip.notes);
        if (!digest) return std::unexpected(std::move(digest.error()));
        own_notes = *digest;
    }
    return digest_key(
        kLeadKeyTag,
        [&](json::Writer& w) {
            write_asset_fingerprint(w, in.fingerprint);
            write_time_map(w, in.clip.time_map);
            write_warp_transients(w, in.clip.warp_transients);
            // Null means the clip has no notes of its own, which differs from the digest of an
            // empty sequence.
            if (own_notes) {
                write_digest(w, *own_notes);
            } else {
                w.null();
            }
            w.list(in.clip.note_formants, write_note_formant);
            w.list(in.clip.target_regions, harmony::write_target_region);
            pitch::write_correction_layers(w, in.layers);
            // When there is an analysis, its pitch and notes digests both count, so a change in
            // either gives a new lead key.
            if (in.analysis) {
                write_content_digests(w, *in.analysis);
            } else {
                w.null();
            }
            fx::write_formant_settings(w, in.formant);
            codec::write_render_settings(w, in.render);
            write_tuning_settings(w, in.tuning);
            // Written as a word, with every source other than Original treated as corrected. A
            // further enumerator would need its own text here, or its renders would share the
            // corrected ones.
            w.value(in.notes == LeadNoteSource::Original ? "original" : "corrected");
            // The range is part of the key, so different spans of one lead are separate entries.
            write_range(w, in.range);
        },
        echo);
}

std::expected<ArtifactKey, EngineFault> digest_voice_request_key(const AssetFingerprint& fingerprint,
                                                                 const ClipId& clip, const ContentDigests& digests,
                                                                 const pitch::VoiceSpec& voice,
                                                                 codec::RenderEngine engine,
                                                                 codec::RenderQuality quality, double concert_pitch_hz,
                                                                 json::Sink* echo) {
    // Placement and mix do not change what the voice renders.
    pitch::VoiceSettings settings = voice.settings;
    // Works on a copy, so the caller's voice is untouched. A voice moved from offset 0 to 4800
    // keeps its key, and its render is reused.
    settings.offset_frames = 0;
    settings.mix = pitch::StemMix{};
    return digest_key(
        kVoiceRequestKeyTag,
        [&](json::Writer& w) {
            write_asset_fingerprint(w, fingerprint);
            w.value(clip.uuid);
            write_content_digests(w, digests);
            // Groups what describes the voice into one nested element, apart from the clip and the
            // render setting around it.
            w.begin_array();
            w.value(voice.id);
            pitch::write_voice_mode(w, voice.mode);
            pitch::write_voice_settings(w, settings);
            w.end_array();
            write_engine_quality(w, engine, quality);
            // The concert pitch is included because it is not among the voice's own settings, so a
            // change of tuning gives a new key.
            w.value(concert_pitch_hz);
        },
        echo);
}

std::expected<ArtifactKey, EngineFault> digest_voice_input_key(const AssetFingerprint& fingerprint,
                                                               const ContentDigest& pitch_digest,
                                                               codec::RenderEngine engine, codec::RenderQuality quality,
                                                               const pitch::VoicePlan& plan, json::Sink* echo) {
    return digest_key(
        kVoiceInputKeyTag,
        [&](json::Writer& w) {
            write_asset_fingerprint(w, fingerprint);
            write_digest(w, pitch_digest);
            write_engine_quality(w, engine, quality);
            // Describes the input by the finished plan, not by the voice's settings. Two voices or
            // two edits that lead to the same plan therefore share one entry, even across clips,
            // since no clip or voice id is written.
            pitch::write_pitch_curve(w, plan.curve);
            w.value(plan.formant_semitones);
            // No guide spans and an empty list are different inputs: the first is written as null,
            // the second as an empty array.
            if (plan.guide_spans) {
                w.list(*plan.guide_spans, write_range);
            } else {
                w.null();
            }
            write_time_map(w, plan.time_map);
        },
        echo);
}

std::expected<ArtifactKey, EngineFault> digest_voice_origin_key(const AssetFingerprint& fingerprint,
                                                                const ContentDigest& pitch_digest,
                                                                codec::RenderEngine engine,
                                                                codec::RenderQuality quality, const ClipId& clip,
                                                                std::uint64_t voice_id, json::Sink* echo) {
    return digest_key(
        kVoiceOriginKeyTag,
        [&](json::Writer& w) {
            write_asset_fingerprint(w, fingerprint);
            write_digest(w, pitch_digest);
            write_engine_quality(w, engine, quality);
            // Names the voice by clip and id and leaves its settings out, so the key holds while
            // the voice is edited. Successive values can thus appear under one key, which is why
            // the cache's get looks for the newest released value first.
            w.value(clip.uuid);
            w.value(voice_id);
        },
        echo);
}

std::expected<ArtifactKey, EngineFault> digest_voice_key(const ArtifactKey& voice_input_key,
                                                         const resample::TimeMap& clip_time_map,
                                                         WarpTransients voice_warp_transients,
                                                         std::uint32_t render_rate, pcm::FrameRange span,
                                                         json::Sink* echo) {
    return digest_key(
        kVoiceKeyTag,
        [&](json::Writer& w) {
            // The input key already covers the take, the pitch and the plan, so only what happens
            // after that is added. Changing the clip's time map or the render rate gives a new
            // voice key but leaves the input key as it was.
            write_digest(w, voice_input_key);
            write_time_map(w, clip_time_map);
            write_warp_transients(w, voice_warp_transients);
            w.value(render_rate);
            // Two spans of the same voice are separate entries; they still share the one input
            // key.
            write_range(w, span);
        },
        echo);
}

std::expected<ArtifactKey, EngineFault> digest_spectrum_key(const ArtifactKey& pitch_key, json::Sink* echo) {
    return digest_key(
        kSpectrumKeyTag, [&](json::Writer& w) { write_digest(w, pitch_key); }, echo);
}

std::expected<ArtifactKey, EngineFault> digest_notes_key(const ArtifactKey& pitch_key,
                                                         const pitch::NoteSegmentation& segmentation,
                                                         json::Sink* echo) {
    return digest_key(
        kNotesKeyTag,
        [&](json::Writer& w) {
            // Unlike the region key, this rests on the pitch key and not on the track's content,
            // so it can be made before a track exists.
            write_digest(w, pitch_key);
            pitch::write_note_segmentation(w, segmentation);
        },
        echo);
}

std::expected<ArtifactKey, EngineFault> digest_voice_attacks_key(const ArtifactKey& voice_input_key, bool warped,
                                                                 json::Sink* echo) {
    return digest_key(
        kVoiceAttacksKeyTag,
        [&](json::Writer& w) {
            write_digest(w, voice_input_key);
            // Warped and unwarped attacks of one voice input are kept as two entries, whatever the
            // details of the warp.
            w.value(warped);
        },
        echo);
}

std::expected<ContentDigest, EngineFault> digest_pitch_track(const pitch::PitchTrack& track, json::Sink* echo) {
    // A digest of the bare content, without a tag or an enclosing array. It serves as an element
    // of other keys, whose own tags tell them apart.
    return digest_written([&](json::Writer& w) { pitch::write_pitch_track(w, track); }, echo);
}

std::expected<ContentDigest, EngineFault> digest_serialized_notes(const pitch::NoteSequence& notes, json::Sink* echo) {
    // Follows the serialized form, so notes that serialize alike have equal digests even when they
    // are separate objects.
    return digest_written([&](json::Writer& w) { pitch::write_note_sequence(w, notes); }, echo);
}

}  // namespace engine
