/*
 * Checks projects, tracks, clips, assets and analysis results against the rules the model must
 * keep, and returns the first broken rule as a SessionError. validate_project is the widest entry:
 * it tests project-wide settings, then assets, then the tracks and their clips, handing a clip its
 * asset and context. Clip checks branch out to tuning regions, voices and the saved reference,
 * measured against the asset's frame count or sample rate where positions or clocks matter. Most
 * verdicts from other modules pass through one helper that rewraps them. Nothing is changed in the
 * objects under test.
 */
#include "engine/model/project_validation.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "codec/export_settings.hpp"
#include "engine/clip/clip_placement.hpp"
#include "engine/model/project_lookup.hpp"
#include "fx/formant_shift_settings.hpp"
#include "harmony/scale_targets.hpp"
#include "json/writer.hpp"
#include "pitch/synthesis/synthesis_geometry.hpp"
#include "resample/time_map.hpp"

namespace engine {

namespace {

using Result = std::expected<void, SessionError>;

std::unexpected<SessionError> invalid(std::string text) {
    return std::unexpected(SessionError{SessionError::Invalid{std::move(text)}});
}

// An asset that cannot be found gets its own error kind, so a caller can tell a broken link from a
// bad value.
std::unexpected<SessionError> missing(AssetId id) {
    return std::unexpected(SessionError{SessionError::Missing{format_id_hyphenated(id)}});
}

// The other check's message as the invalid-project text.
template <class T, class E>
Result pass(const std::expected<T, E>& result) {
    // The success value is dropped, so functions that compute something can serve as checks. The
    // error must have a message() member; codec and resample errors offer free functions instead
    // and are converted where they occur.
    if (!result) return invalid(result.error().message());
    return {};
}

// Decodes well-formed UTF-8 (checked before) one code point at a time.
char32_t next_code_point(std::string_view text, std::size_t& at) {
    // Plain char may be signed, and a lead byte such as 0xE2 would then be negative and pass for
    // ASCII in the comparison below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Keeps the payload bits of the lead byte, then appends six bits for each further byte. E2 80
    // 83 gives 2, then 0x80, then 0x2003, which is a white space character.
    char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (int i = 1; i < length; ++i) point = (point << 6) | (byte(at + i) & 0x3F);
    at += length;
    return point;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Unicode white space outside the control ranges (which names refuse anyway).
bool is_white_space(char32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// An end equal to the frame count still counts as inside: with 48000 frames, 48000 passes and
// 48001 fails. Modes other than chord and MIDI have no guide to measure here and pass.
bool is_guide_inside(const pitch::VoiceMode& mode, std::uint64_t frames) {
    if (const auto* chord = std::get_if<pitch::VoiceMode::Chord>(&mode.value)) {
        return std::all_of(chord->progression.begin(), chord->progression.end(),
                           [&](const pitch::ChordRegion& r) { return r.span.end <= frames; });
    }
    if (const auto* midi = std::get_if<pitch::VoiceMode::Midi>(&mode.value)) {
        return std::all_of(midi->notes.begin(), midi->notes.end(),
                           [&](const pitch::MidiGuideNote& n) { return n.span.end <= frames; });
    }
    return true;
}

bool has_note(const pitch::NoteSequence& notes, pitch::NoteId id) {
    return std::any_of(notes.notes.begin(), notes.notes.end(), [&](const pitch::Note& n) { return n.id == id; });
}

}  // namespace

// The limit counts bytes, not characters: 128 two-byte letters make 256 bytes and are refused.
// Control characters fail wherever they stand, white space only if the name has nothing else.
Result validate_name_text(std::string_view name) {
    const auto refused = [] { return invalid("name must contain 1 to 255 UTF-8 bytes"); };
    // Validity has to be settled before the loop, because next_code_point trusts the lead byte for
    // the length and does not test for the end of the text.
    if (name.size() > 255 || !json::is_valid_utf8(name)) return refused();
    // Starts as true so that an empty name, for which the loop does not run, is refused like one
    // made of spaces.
    bool blank = true;
    for (std::size_t at = 0; at < name.size();) {
        const char32_t c = next_code_point(name, at);
        if (is_control(c)) return refused();
        blank = blank && is_white_space(c);
    }
    if (blank) return refused();
    return {};
}

// Judges the record alone; the file behind the path is not opened. The rate limits are inclusive,
// so 8000 and 192000 both pass.
Result validate_audio_asset(const AudioAsset& asset) {
    const bool valid = !is_nil_id(asset.id) && asset.path.is_absolute() &&
                       is_immutable_fingerprint(asset.fingerprint) && asset.source_frames != 0 &&
                       (asset.channels == 1 || asset.channels == 2) && asset.sample_rate >= 8000 &&
                       asset.sample_rate <= 192000;
    if (!valid) return invalid("invalid audio asset identity, path or sample geometry");
    return {};
}

// Stops at the first failure. Assets are checked before tracks, so the clip checks can build on
// their rates and frame counts.
Result validate_project(const Project& project) {
    if (auto r = validate_name_text(project.name); !r) return r;
    if (auto r = codec::validate_project_sample_rate(project.render_settings.sample_rate); !r) {
        return invalid(std::string(codec::text(r.error())));
    }
    if (auto r = codec::validate_export_settings(project.export_settings); !r) {
        return invalid(std::string(codec::text(r.error())));
    }
    if (auto r = pass(pitch::validate_correction_params(project.correction)); !r) return r;
    if (auto r = pass(fx::resolve_formant_shift(project.formant)); !r) return r;
    // A saved project whose concert pitch is not a frequency cannot be read back.
    const double a4 = project.tuning.concert_pitch_hz;
    if (!(std::isfinite(a4) && a4 > 0.0)) return invalid("A4 needs a positive finite frequency");
    // An empty region list with a frame count of 0 tests the project's own rules by themselves; a
    // clip's regions follow in validate_clip.
    if (auto r = check_tuning_regions(project.tuning, {}, 0); !r) return r;

    std::set<AssetId> asset_ids;
    // Duplicates get a pass of their own because find_entry_by_id returns the first match and
    // would hide a second asset with the same id.
    for (const AudioAsset& asset : project.assets) {
        if (!asset_ids.insert(asset.id).second) return invalid("duplicate asset identifiers");
    }
    for (const AudioAsset& asset : project.assets) {
        if (auto r = validate_audio_asset(asset); !r) return r;
    }

    std::set<TrackId> track_ids;
    // Declared outside the track loop, so a clip id must be unique across the project and not just
    // within its track. The clip lookup, which goes by id alone, depends on this.
    std::set<ClipId> clip_ids;
    for (const Track& track : project.tracks) {
        if (auto r = validate_track(track); !r) return r;
        if (!track_ids.insert(track.id).second) return invalid("duplicate track identifiers");
        for (const Clip& clip : track.clips) {
            if (!clip_ids.insert(clip.id).second) return invalid("duplicate clip identifiers");
            const AudioAsset* asset = find_entry_by_id(project, clip.asset);
            if (asset == nullptr) return missing(clip.asset);
            // A vocal reference names an asset of this project, which must exist. A MIDI reference
            // has a path instead and is checked in validate_reference_track.
            if (clip.reference) {
                const auto* vocal = std::get_if<ReferenceSource::Vocal>(&clip.reference->source.value);
                if (vocal != nullptr && find_entry_by_id(project, vocal->asset) == nullptr)
                    return missing(vocal->asset);
            }
            const ClipContext context = build_clip_context(project, track, clip);
            if (auto r = validate_clip(clip, *asset, project.render_settings.sample_rate, context, project.tuning);
                !r) {
                return r;
            }
        }
    }
    return {};
}

// Gain may run from -120 to 24 and pan from -1 to 1, ends included. A NaN fails these comparisons
// and is refused with the rest.
Result validate_track(const Track& track) {
    if (auto r = validate_name_text(track.name); !r) return r;
    const bool valid =
        !is_nil_id(track.id) && track.gain_db >= -120.0f && track.gain_db <= 24.0f && std::abs(track.pan) <= 1.0f;
    if (!valid) return invalid("invalid track identity, gain or pan");
    // The patch is tested by turning it into parameters, which are then discarded.
    return pass(pitch::correction_params_from_patch(track.correction));
}

// The caller must pass the asset that clip.asset names, since that identity is not compared here
// while frame counts and rates are taken from it.
Result validate_clip(const Clip& clip, const AudioAsset& asset, std::uint32_t render_rate, const ClipContext& context,
                     const TuningSettings& tuning) {
    if (auto r = validate_name_text(clip.name); !r) return r;
    // The map has to end exactly at the recording's length: for 96000 frames, an end of 95999
    // fails just as 96001 does.
    if (is_nil_id(clip.id) || resample::time_map_source_end(clip.time_map) != asset.source_frames) {
        return invalid("clip identity or warp does not match its recording");
    }
    if (clip.reference_alignment && !clip.notes) return invalid("an applied reference needs clip notes");

    // A clip without notes is checked as if it had an empty sequence on the asset's clock, so the
    // steps below need no second path. It is declared at function scope because the reference may
    // be bound to it until the end.
    pitch::NoteSequence empty;
    empty.rate = asset.sample_rate;
    empty.source_frames = asset.source_frames;
    const pitch::NoteSequence& notes = clip.notes ? *clip.notes : empty;
    if (notes.rate != asset.sample_rate || notes.source_frames != asset.source_frames) {
        return invalid("clip notes use a different source clock");
    }

    if (auto r = pass(pitch::validate_correction_layers(context, notes)); !r) return r;
    if (auto stretch = resample::check_stretch_ratio_limits(clip.time_map); !stretch) {
        return invalid(resample::message(stretch.error()));
    }
    if (auto r = check_tuning_regions(tuning, clip.target_regions, asset.source_frames); !r) return r;
    if (auto r = validate_voices(clip.voices, asset); !r) return r;
    if (auto r = validate_saved_alignment(clip.reference, clip.reference_alignment, notes); !r) return r;

    std::set<pitch::NoteId> formant_notes;
    for (const NoteFormant& formant : clip.note_formants) {
        // A second edit for the same note fails at the insert. Without clip notes the lookup finds
        // nothing, so even a single formant edit is refused.
        if (!formant_notes.insert(formant.note).second || !has_note(notes, formant.note)) {
            return invalid("duplicate formant edit or missing target note");
        }
        if (auto r = pass(fx::resolve_formant_shift(formant.settings)); !r) return r;
    }

    // Tests whether the clip's extent can be computed at the render rate. The error keeps its own
    // kind and is not rewrapped as invalid.
    if (auto extent = compute_clip_extent(clip, asset.sample_rate, render_rate); !extent) {
        return std::unexpected(extent.error());
    }
    return {};
}

Result check_tuning_regions(const TuningSettings& tuning, std::span<const harmony::TargetRegion> regions,
                            std::uint64_t frame_count) {
    for (const harmony::TargetRegion& region : regions) {
        if (region.end > frame_count) return invalid("local tuning rules extend past the audio asset");
    }
    // The defaults step in when the project sets no rules, so a clip's regions are still checked.
    // The call's result is used for its error alone.
    const harmony::TargetRules rules = tuning.rules ? *tuning.rules : harmony::default_target_rules();
    return pass(harmony::assign_scale_targets({}, rules, regions));
}

Result validate_voices(std::span<const pitch::VoiceSpec> voices, const AudioAsset& asset) {
    std::set<std::uint64_t> ids;
    for (const pitch::VoiceSpec& voice : voices) {
        // The set is new for each call, so voice ids need to be unique within one clip, and the
        // same id may occur in another.
        if (voice.asset != asset.id.uuid || !ids.insert(voice.id).second) {
            return invalid("harmony voices need unique IDs and the same immutable audio asset as the clip");
        }
        if (auto r = pass(pitch::validate_voice_spec(voice)); !r) return r;
        if (!is_guide_inside(voice.mode, asset.source_frames)) {
            return invalid("harmony guide extends past the source audio");
        }
    }
    return {};
}

// With neither part present the clip passes. A reference may stand alone, but an alignment needs
// one, with equal settings and the same clock as the notes; changing the settings afterwards
// therefore makes the saved alignment invalid.
Result validate_saved_alignment(const std::optional<ReferenceTrack>& reference,
                                const std::optional<pitch::SavedAlignment>& alignment,
                                const pitch::NoteSequence& notes) {
    if (reference) {
        if (auto r = validate_reference_track(*reference, notes); !r) return r;
    }
    if (!alignment) return {};
    // Float fields compare by IEEE equality: evidence holding a NaN describes nothing.
    const bool describes = reference && alignment->config == reference->settings &&
                           alignment->source_rate == notes.rate && alignment->source_frames == notes.source_frames;
    if (!describes) return invalid("saved reference evidence does not describe this clip");
    return {};
}

Result validate_reference_track(const ReferenceTrack& reference, const pitch::NoteSequence& notes) {
    if (auto r = pass(pitch::validate_alignment_config(reference.settings)); !r) return r;
    if (const auto* midi = std::get_if<ReferenceSource::Midi>(&reference.source.value)) {
        if (!midi->path.is_absolute() || !is_immutable_fingerprint(midi->fingerprint)) {
            return invalid("MIDI reference needs an absolute path and an immutable byte identity");
        }
    }
    std::set<pitch::NoteId> sources;
    std::set<pitch::NoteId> references;
    for (const pitch::ManualMatch& match : reference.manual) {
        // A source note may be matched once, and it must be among the clip's notes.
        bool valid = sources.insert(match.source_id).second && has_note(notes, match.source_id);
        // A match may leave its reference note out, and several may do so; repeats count only
        // among those that name one.
        if (match.reference_id) {
            valid = valid && match.reference_id->value != 0 && references.insert(*match.reference_id).second;
        }
        if (!valid) return invalid("manual match needs unique, existing source and reference note identities");
    }
    return {};
}

// The id alone is not enough: the fingerprint must agree too, so results for other bytes under the
// same id are refused. Pitch track and notes must both share the asset's rate and length before
// their contents are examined.
Result validate_analysis_result(const AnalysisResult& analysis, const AudioAsset& asset) {
    const pitch::PitchTrack& track = analysis.pitch_track;
    const bool matches = analysis.asset == asset.id && analysis.fingerprint == asset.fingerprint &&
                         track.source_rate == asset.sample_rate && track.source_rate == analysis.notes.rate &&
                         track.source_frames == asset.source_frames &&
                         track.source_frames == analysis.notes.source_frames;
    if (!matches) return invalid("analysis does not match the original audio asset");
    if (auto r = pass(pitch::validate_pitch_frames(track)); !r) return r;
    return pass(pitch::validate_note_sequence(analysis.notes));
}

}  // namespace engine
