#pragma once
// JSON of the project model: one writer and one reader per record.
//
// Writers emit the keys in stored order into whatever form the writer has
// (pretty for "project.json", compact for analysis entries and content
// keys); a non-finite float goes out as null, identifiers lower-case
// hyphenated. The only write failure is a path that is not valid UTF-8,
// kept in the writer's status.
//
// Readers take a node of a parsed document. Every record refuses a key
// outside its table; lists left out when empty read as empty, optionals left
// out read as none, and null reads as none for every optional but nowhere
// else. Identifiers read in the four forms of json::parse_uuid. A time map
// must start at (0, 0) and advance in at least one coordinate per marker,
// else Error::Custom with the time-map text. Names, ranges and references
// between records are left to project validation. [any-thread]

#include <expected>
#include <string_view>

#include "engine/model/project.hpp"
#include "json/document.hpp"
#include "json/error.hpp"
#include "json/writer.hpp"

namespace engine {

// {"encodedBytes", "sha256"}, both required.
void write_asset_fingerprint(json::Writer& w, const AssetFingerprint& fingerprint);
[[nodiscard]] std::expected<AssetFingerprint, json::Error> read_asset_fingerprint(json::Value v);

// {"id", "path", "fingerprint", "sampleRate" (nonzero), "channels", "sourceFrames"}, all required.
void write_audio_asset(json::Writer& w, const AudioAsset& asset);
[[nodiscard]] std::expected<AudioAsset, json::Error> read_audio_asset(json::Value v);

// [{"source", "render"}, ...].
void write_time_map(json::Writer& w, const resample::TimeMap& map);
[[nodiscard]] std::expected<resample::TimeMap, json::Error> read_time_map(json::Value v);

// "corrected" or "recording".
void write_warp_transients(json::Writer& w, WarpTransients transients);
[[nodiscard]] std::expected<WarpTransients, json::Error> read_warp_transients(json::Value v);

// "productId" and "pluginName" required; "bypassed" and "presetIsUser"
// default to false; "pluginUid", "presetName" and "stateB64" left out when none.
void write_vocal_plugin_slot(json::Writer& w, const VocalPluginSlot& slot);
[[nodiscard]] std::expected<VocalPluginSlot, json::Error> read_vocal_plugin_slot(json::Value v);

// {"note" (nonzero), "settings"}, both required.
void write_note_formant(json::Writer& w, const NoteFormant& formant);
[[nodiscard]] std::expected<NoteFormant, json::Error> read_note_formant(json::Value v);

// "kind" first, then {"asset"} or {"path", "track" (null when none),
// "fingerprint"}; reading finds "kind" anywhere (missing: missing field;
// another name: unknown variant listing "vocal" and "midi").
void write_reference_source(json::Writer& w, const ReferenceSource& source);
[[nodiscard]] std::expected<ReferenceSource, json::Error> read_reference_source(json::Value v);

// {"source", "settings", "manual"}; only "source" is required. The
// settings' ranges are not checked here.
void write_reference_track(json::Writer& w, const ReferenceTrack& track);
[[nodiscard]] std::expected<ReferenceTrack, json::Error> read_reference_track(json::Value v);

// {"concertPitch", "rules" (null when none), "automatic"}, each defaulted
// (440.0, none, true); the concert pitch must be positive and finite.
void write_tuning_settings(json::Writer& w, const TuningSettings& tuning);
[[nodiscard]] std::expected<TuningSettings, json::Error> read_tuning_settings(json::Value v);

// Seven keys always written, then "notes", "noteEdits", "selections",
// "noteFormants", "targetRegions", "voices", "reference" and
// "referenceAlignment", each left out when none or empty.
void write_clip(json::Writer& w, const Clip& clip);
[[nodiscard]] std::expected<Clip, json::Error> read_clip(json::Value v);

// "correction" always written ({} when no field is set) and read as an
// empty patch when absent; "vocalPlugin" left out when none.
void write_track(json::Writer& w, const Track& track);
[[nodiscard]] std::expected<Track, json::Error> read_track(json::Value v);

// The "project" member of "project.json". "correction", "formant" and
// "tuning" take the defaults of a new project when absent.
void write_project(json::Writer& w, const Project& project);
[[nodiscard]] std::expected<Project, json::Error> read_project(json::Value v);

// {"asset", "fingerprint", "pitch", "notes"}, all required: an "analysis/"
// entry, written compact. parse_analysis_result reads the entry's text,
// where a key repeated in one object fails.
void write_analysis_result(json::Writer& w, const AnalysisResult& analysis);
[[nodiscard]] std::expected<AnalysisResult, json::Error> read_analysis_result(json::Value v);
[[nodiscard]] std::expected<AnalysisResult, json::Error> parse_analysis_result(std::string_view text);

}  // namespace engine
