/*
 * Maps the project model to and from JSON through constant tables that pair a key with a struct
 * member and a codec. The tables nest, from project to track to clip to the clip's edits, so each
 * must stand below the ones it uses. Reading and writing go through the same table, which keeps
 * key names and presence rules in step. Time maps and reference sources need code of their own:
 * one is rebuilt from its markers, the other picks its variant by a tag. Validation is not called
 * here, so a project that reads without error can still break the rules in validate_project.
 */
#include "engine/model/project_json.hpp"

#include <array>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "fx/formant_shift_json.hpp"
#include "harmony/scale_json.hpp"
#include "json/json.hpp"
#include "pitch/alignment/reference_alignment_json.hpp"
#include "pitch/analysis/pitch_track_json.hpp"
#include "pitch/correction/correction_json.hpp"
#include "pitch/harmony/harmony_voice_json.hpp"
#include "pitch/notes/note_sequence_json.hpp"

namespace engine {

namespace {

// The payload of one variant of an internally tagged record: the tag key
// first, then the variant's own fields, all in one closed object.
template <class R, class... F>
class TaggedPayload {
public:
    // The tag key takes slot 0, ahead of the field keys; write depends on that position, and the
    // caller of read must have looked up the tag under the same key.
    constexpr TaggedPayload(std::string_view name, std::string_view tag_key, F... fields)
        : name_(name), keys_{tag_key, fields.key...}, fields_(fields...) {}

    // The tag is an argument because the payload does not hold it. The fold over the comma
    // operator runs left to right, so fields are written in the order they were passed to the
    // constructor.
    void write(json::Writer& w, std::string_view tag, const R& payload) const {
        w.begin_object();
        w.member(keys_[0], tag);
        std::apply([&](const F&... field) { (write_field(w, payload, field), ...); }, fields_);
        w.end_object();
    }

    // `v` already carries a valid tag under keys_[0].
    std::expected<R, json::Error> read(json::Value v) const {
        // keys_ includes the tag key. Without it, a shape that refuses extra keys would reject the
        // very tag that led to this variant.
        const json::RecordShape shape{name_, keys_, json::Extra::Refuse, json::Form::ObjectOnly};
        json::RecordReader r(v, shape);
        R out{};
        // The field reads return nothing to this function; the reader gathers their outcome, and
        // finish_with decides whether the filled payload or an error goes back.
        std::apply([&](const F&... field) { (read_field(r, out, field), ...); }, fields_);
        return r.finish_with(std::move(out));
    }

private:
    template <class Field>
    static void write_field(json::Writer& w, const R& payload, const Field& field) {
        // Other presence kinds, such as skipped or defaulted fields, have no handling in this
        // class, so using one stops the build instead of writing the key regardless.
        static_assert(Field::presence == json::Presence::Required || Field::presence == json::Presence::Nullable);
        const auto& value = payload.*field.member;
        // The key goes out before the value is tested, so an empty nullable field appears as an
        // explicit null. A MIDI source without a track therefore still has its track key.
        w.key(field.key);
        if constexpr (Field::presence == json::Presence::Nullable) {
            if (value) {
                field.codec.write(w, *value);
            } else {
                w.null();
            }
        } else {
            field.codec.write(w, value);
        }
    }

    template <class Field>
    static void read_field(json::RecordReader& r, R& out, const Field& field) {
        // The reader takes a function of a JSON value, so the field's codec is wrapped in one that
        // keeps the codec's own result and error.
        const auto read = [&field](json::Value v) { return field.codec.read(v); };
        if constexpr (Field::presence == json::Presence::Nullable) {
            r.optional(field.key, out.*field.member, read);
        } else {
            r.required(field.key, out.*field.member, read);
        }
    }

    // The name and keys are views that own nothing. Their text must outlive the payload object,
    // which the string literals used below do.
    std::string_view name_;
    // One slot for the tag and one for each field: the MIDI source, with three fields, has four
    // keys.
    std::array<std::string_view, 1 + sizeof...(F)> keys_;
    std::tuple<F...> fields_;
};

// Lets the caller name R while the field types are deduced. A direct constructor call cannot do
// that, since class template deduction takes either no arguments or the whole list.
template <class R, class... F>
constexpr TaggedPayload<R, F...> tagged_payload(std::string_view name, std::string_view tag_key, F... fields) {
    return {name, tag_key, fields...};
}

constexpr auto kAssetId = json::wrapper(&AssetId::uuid);
constexpr auto kTrackId = json::wrapper(&TrackId::uuid);
constexpr auto kClipId = json::wrapper(&ClipId::uuid);
// A zero note id is already refused while reading, in line with validate_reference_track, which
// turns down a reference id of zero.
constexpr auto kNoteId = json::wrapper(&pitch::NoteId::value, json::checked(json::read_nonzero_u64));

// The words are the stored form and serve both directions. Renaming one would make files that hold
// the former word unreadable.
constexpr std::array<json::EnumName<WarpTransients>, 2> kWarpTransientNames{{
    {"corrected", WarpTransients::Corrected},
    {"recording", WarpTransients::Recording},
}};

// Asks for both keys and refuses others, but does not look at the digest's form or a zero byte
// count; is_immutable_fingerprint does that.
constexpr auto kFingerprint = json::record<AssetFingerprint>(
    "AssetFingerprint", json::Extra::Refuse, json::required("encodedBytes", &AssetFingerprint::encoded_bytes),
    json::required("sha256", &AssetFingerprint::sha256));

// Reading demands a nonzero rate and no more. A rate of 4000 gets through here and is refused by
// validate_audio_asset, which also limits the channel count and wants an absolute path.
constexpr auto kAudioAsset = json::record<AudioAsset>(
    "AudioAsset", json::Extra::Refuse, json::required("id", &AudioAsset::id, kAssetId),
    json::required("path", &AudioAsset::path), json::required("fingerprint", &AudioAsset::fingerprint, kFingerprint),
    json::required("sampleRate", &AudioAsset::sample_rate, json::checked(json::read_nonzero_u32)),
    json::required("channels", &AudioAsset::channels), json::required("sourceFrames", &AudioAsset::source_frames));

// A marker is read without regard to its neighbours; whether the list as a whole forms a map is
// settled in read_time_map.
constexpr auto kWarpMarker = json::record<resample::WarpMarker>(
    "WarpMarker", json::Extra::Refuse, json::required("source", &resample::WarpMarker::source),
    json::required("render", &resample::WarpMarker::render));

// The texts marked skip_if_none lose their key when unset, while the two flags may be missing from
// the input and then take a default.
constexpr auto kVocalPluginSlot = json::record<VocalPluginSlot>(
    "VocalPluginSlot", json::Extra::Refuse, json::required("productId", &VocalPluginSlot::product_id),
    json::skip_if_none("pluginUid", &VocalPluginSlot::plugin_uid),
    json::required("pluginName", &VocalPluginSlot::plugin_name),
    json::defaulted("bypassed", &VocalPluginSlot::bypassed),
    json::skip_if_none("presetName", &VocalPluginSlot::preset_name),
    json::defaulted("presetIsUser", &VocalPluginSlot::preset_is_user),
    json::skip_if_none("stateB64", &VocalPluginSlot::state_b64));

// The note id is tested for zero here, but whether it names a note of the clip can be told only
// with the clip at hand, in validate_clip.
constexpr auto kNoteFormant =
    json::record<NoteFormant>("NoteFormant", json::Extra::Refuse, json::required("note", &NoteFormant::note, kNoteId),
                              json::required("settings", &NoteFormant::settings,
                                             json::codec(fx::read_formant_settings, fx::write_formant_settings)));

constexpr std::string_view kSourceKindKey = "kind";
// The order is part of the logic: index 0 means Vocal and index 1 means Midi in both
// write_reference_source and read_reference_source. Swapping the words would swap the meaning of
// stored files.
constexpr std::array<std::string_view, 2> kSourceKinds = {"vocal", "midi"};

// Both variants carry the record name ReferenceSource, because in the file they are one record
// told apart by its tag.
constexpr auto kVocalSource = tagged_payload<ReferenceSource::Vocal>(
    "ReferenceSource", kSourceKindKey, json::required("asset", &ReferenceSource::Vocal::asset, kAssetId));

constexpr auto kMidiSource = tagged_payload<ReferenceSource::Midi>(
    "ReferenceSource", kSourceKindKey, json::required("path", &ReferenceSource::Midi::path),
    json::nullable("track", &ReferenceSource::Midi::track),
    json::required("fingerprint", &ReferenceSource::Midi::fingerprint, kFingerprint));

// The source must be present, while settings and manual matches may be left out. The two source
// functions are defined further down, so their declarations have to arrive with the header.
constexpr auto kReferenceTrack = json::record<ReferenceTrack>(
    "ReferenceTrack", json::Extra::Refuse,
    json::required("source", &ReferenceTrack::source, json::codec(read_reference_source, write_reference_source)),
    json::defaulted("settings", &ReferenceTrack::settings,
                    json::codec(pitch::read_alignment_config, pitch::write_alignment_config)),
    json::defaulted("manual", &ReferenceTrack::manual,
                    json::list(json::codec(pitch::read_manual_match, pitch::write_manual_match))));

// Null rules are a state of their own, meaning that the project sets none; check_tuning_regions
// then falls back to default_target_rules.
constexpr auto kTuningSettings = json::record<TuningSettings>(
    "TuningSettings", json::Extra::Refuse,
    json::defaulted("concertPitch", &TuningSettings::concert_pitch_hz,
                    json::codec(pitch::read_reference_pitch, pitch::write_reference_pitch)),
    json::nullable("rules", &TuningSettings::rules,
                   json::codec(harmony::read_target_rules, harmony::write_target_rules)),
    json::defaulted("automatic", &TuningSettings::automatic));

// A clip without edits, voices or a reference leaves those keys out. For notes, absent and empty
// differ: no sequence drops the key, whereas a sequence with no notes in it is still written.
// Validation relies on the difference, since a saved alignment needs the sequence to be present.
constexpr auto kClip = json::record<Clip>(
    "Clip", json::Extra::Refuse, json::required("id", &Clip::id, kClipId),
    json::required("asset", &Clip::asset, kAssetId), json::required("name", &Clip::name),
    json::required("position", &Clip::position),
    json::required("timeMap", &Clip::time_map, json::codec(read_time_map, write_time_map)),
    json::defaulted("warpTransients", &Clip::warp_transients, json::enum_names(kWarpTransientNames)),
    json::defaulted("voiceWarpTransients", &Clip::voice_warp_transients, json::enum_names(kWarpTransientNames)),
    json::skip_if_none("notes", &Clip::notes, json::codec(pitch::read_note_sequence, pitch::write_note_sequence)),
    json::skip_if_empty("noteEdits", &Clip::note_edits,
                        json::list(json::codec(pitch::read_note_edit, pitch::write_note_edit))),
    json::skip_if_empty("selections", &Clip::selections,
                        json::list(json::codec(pitch::read_selection_edit, pitch::write_selection_edit))),
    json::skip_if_empty("noteFormants", &Clip::note_formants, json::list(kNoteFormant)),
    json::skip_if_empty("targetRegions", &Clip::target_regions,
                        json::list(json::codec(harmony::read_target_region, harmony::write_target_region))),
    json::skip_if_empty("voices", &Clip::voices,
                        json::list(json::codec(pitch::read_voice_spec, pitch::write_voice_spec))),
    json::skip_if_none("reference", &Clip::reference, kReferenceTrack),
    json::skip_if_none("referenceAlignment", &Clip::reference_alignment,
                       json::codec(pitch::read_saved_alignment, pitch::write_saved_alignment)));

// The correction key holds a patch here but a full parameter set in the project table, so the two
// use different codecs and their contents cannot be exchanged.
constexpr auto kTrack = json::record<Track>(
    "Track", json::Extra::Refuse, json::required("id", &Track::id, kTrackId), json::required("name", &Track::name),
    json::required("gainDb", &Track::gain_db), json::required("pan", &Track::pan), json::required("mute", &Track::mute),
    json::required("solo", &Track::solo), json::required("clips", &Track::clips, json::list(kClip)),
    json::defaulted("correction", &Track::correction,
                    json::codec(pitch::read_parameter_patch, pitch::write_parameter_patch)),
    json::skip_if_none("vocalPlugin", &Track::vocal_plugin, kVocalPluginSlot));

// One unknown key makes the whole read fail. A key added to this table must be defaulted or
// skippable if files without it are to load. The id is a bare UUID, so unlike the asset, track and
// clip ids it needs no wrapper.
constexpr auto kProject = json::record<Project>(
    "Project", json::Extra::Refuse, json::required("id", &Project::id), json::required("name", &Project::name),
    json::required("assets", &Project::assets, json::list(kAudioAsset)),
    json::required("tracks", &Project::tracks, json::list(kTrack)),
    json::required("render", &Project::render_settings,
                   json::codec(codec::read_render_settings, codec::write_render_settings)),
    json::required("export", &Project::export_settings,
                   json::codec(codec::read_export_settings, codec::write_export_settings)),
    json::defaulted("correction", &Project::correction,
                    json::codec(pitch::read_correction_params, pitch::write_correction_params)),
    json::defaulted("formant", &Project::formant, json::codec(fx::read_formant_settings, fx::write_formant_settings)),
    json::defaulted("tuning", &Project::tuning, kTuningSettings));

// The asset id and fingerprint travel with the results so that validate_analysis_result can tell
// whether they belong to the asset they are offered for.
constexpr auto kAnalysisResult = json::record<AnalysisResult>(
    "AnalysisResult", json::Extra::Refuse, json::required("asset", &AnalysisResult::asset, kAssetId),
    json::required("fingerprint", &AnalysisResult::fingerprint, kFingerprint),
    json::required("pitch", &AnalysisResult::pitch_track,
                   json::codec(pitch::read_pitch_track, pitch::write_pitch_track)),
    json::required("notes", &AnalysisResult::notes,
                   json::codec(pitch::read_note_sequence, pitch::write_note_sequence)));

}  // namespace

void write_asset_fingerprint(json::Writer& w, const AssetFingerprint& fingerprint) {
    kFingerprint.write(w, fingerprint);
}
std::expected<AssetFingerprint, json::Error> read_asset_fingerprint(json::Value v) { return kFingerprint.read(v); }

void write_audio_asset(json::Writer& w, const AudioAsset& asset) { kAudioAsset.write(w, asset); }
std::expected<AudioAsset, json::Error> read_audio_asset(json::Value v) { return kAudioAsset.read(v); }

// The marker list is what gets stored; reading builds the map anew from it.
void write_time_map(json::Writer& w, const resample::TimeMap& map) { json::list(kWarpMarker).write(w, map.markers()); }
// Works in two stages, since a well-formed list of markers may still not make a map. A refusal
// from the resample side becomes a custom JSON error with the same message, so callers deal with
// one error type.
std::expected<resample::TimeMap, json::Error> read_time_map(json::Value v) {
    auto markers = json::list(kWarpMarker).read(v);
    if (!markers) return std::unexpected(std::move(markers.error()));
    auto map = resample::time_map_from_markers(std::move(*markers));
    if (!map) return std::unexpected(json::Error{json::Error::Custom{resample::message(map.error())}});
    return std::move(*map);
}

void write_warp_transients(json::Writer& w, WarpTransients transients) {
    json::enum_names(kWarpTransientNames).write(w, transients);
}
std::expected<WarpTransients, json::Error> read_warp_transients(json::Value v) {
    return json::read_enum(v, kWarpTransientNames);
}

void write_vocal_plugin_slot(json::Writer& w, const VocalPluginSlot& slot) { kVocalPluginSlot.write(w, slot); }
std::expected<VocalPluginSlot, json::Error> read_vocal_plugin_slot(json::Value v) { return kVocalPluginSlot.read(v); }

void write_note_formant(json::Writer& w, const NoteFormant& formant) { kNoteFormant.write(w, formant); }
std::expected<NoteFormant, json::Error> read_note_formant(json::Value v) { return kNoteFormant.read(v); }

// Anything that is not Vocal is taken to be Midi. With a third alternative, std::get would throw
// here, so a new variant needs its own branch, a word in kSourceKinds and a case in the reader.
void write_reference_source(json::Writer& w, const ReferenceSource& source) {
    if (const auto* vocal = std::get_if<ReferenceSource::Vocal>(&source.value)) {
        kVocalSource.write(w, kSourceKinds[0], *vocal);
    } else {
        kMidiSource.write(w, kSourceKinds[1], std::get<ReferenceSource::Midi>(source.value));
    }
}
// Reads the tag first, then hands the same value, tag included, to the matching payload. With
// "kind" set to "midi" the index is 1, so the vocal test fails and kMidiSource reads the fields.
std::expected<ReferenceSource, json::Error> read_reference_source(json::Value v) {
    // Generic because the two payload reads yield different types; it lifts either into
    // ReferenceSource and passes an error on unchanged.
    const auto as_source = [](auto payload) -> std::expected<ReferenceSource, json::Error> {
        if (!payload) return std::unexpected(std::move(payload.error()));
        return ReferenceSource{std::move(*payload)};
    };
    auto kind = json::read_internal_tag(v, kSourceKindKey, kSourceKinds);
    if (!kind) return std::unexpected(std::move(kind.error()));
    if (*kind == 0) return as_source(kVocalSource.read(v));
    return as_source(kMidiSource.read(v));
}

void write_reference_track(json::Writer& w, const ReferenceTrack& track) { kReferenceTrack.write(w, track); }
std::expected<ReferenceTrack, json::Error> read_reference_track(json::Value v) { return kReferenceTrack.read(v); }

void write_tuning_settings(json::Writer& w, const TuningSettings& tuning) { kTuningSettings.write(w, tuning); }
std::expected<TuningSettings, json::Error> read_tuning_settings(json::Value v) { return kTuningSettings.read(v); }

void write_clip(json::Writer& w, const Clip& clip) { kClip.write(w, clip); }
std::expected<Clip, json::Error> read_clip(json::Value v) { return kClip.read(v); }

void write_track(json::Writer& w, const Track& track) { kTrack.write(w, track); }
std::expected<Track, json::Error> read_track(json::Value v) { return kTrack.read(v); }

void write_project(json::Writer& w, const Project& project) { kProject.write(w, project); }
std::expected<Project, json::Error> read_project(json::Value v) { return kProject.read(v); }

void write_analysis_result(json::Writer& w, const AnalysisResult& analysis) { kAnalysisResult.write(w, analysis); }
std::expected<AnalysisResult, json::Error> read_analysis_result(json::Value v) { return kAnalysisResult.read(v); }
// Starts from text, where the readers above start from a parsed value, and returns faults in the
// text and in the record through the same error type.
std::expected<AnalysisResult, json::Error> parse_analysis_result(std::string_view text) {
    return json::read_text(text, read_analysis_result);
}

}  // namespace engine
