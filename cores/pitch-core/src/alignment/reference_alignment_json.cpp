#include "pitch/alignment/reference_alignment_json.hpp"

#include <array>
#include <string_view>

#include "json/enum_tags.hpp"
#include "json/read.hpp"
#include "json/record_reader.hpp"

namespace pitch {

namespace {

constexpr std::array<json::EnumName<ReferenceMode>, 2> kModeNames{{
    {"pitch-only", ReferenceMode::PitchOnly},
    {"pitch-and-duration", ReferenceMode::PitchAndDuration},
}};

constexpr std::array<json::EnumName<OctavePolicy>, 2> kOctaveNames{{
    {"preserve-recording", OctavePolicy::PreserveRecording},
    {"exact-reference", OctavePolicy::ExactReference},
}};

constexpr std::array<json::EnumName<MatchStatus>, 5> kStatusNames{{
    {"matched", MatchStatus::Matched},
    {"low-confidence", MatchStatus::LowConfidence},
    {"unmatched", MatchStatus::Unmatched},
    {"manual", MatchStatus::Manual},
    {"manual-skip", MatchStatus::ManualSkip},
}};

constexpr std::string_view kConfigKeys[] = {
    "mode", "octaves", "pitch_strength", "timing_strength", "minimum_confidence", "band_notes", "max_cells"};
constexpr json::RecordShape kConfigShape{"AlignmentConfig", kConfigKeys, json::Extra::Refuse};

constexpr std::string_view kObservationKeys[] = {"id", "span", "pitch", "confidence"};
constexpr json::RecordShape kObservationShape{"MelodyObservation", kObservationKeys, json::Extra::Refuse};

constexpr std::string_view kManualKeys[] = {"source_id", "reference_id"};
constexpr json::RecordShape kManualShape{"ManualMatch", kManualKeys, json::Extra::Refuse};

constexpr std::string_view kMatchKeys[] = {"recording", "reference", "status", "confidence", "octave_shift"};
constexpr json::RecordShape kMatchShape{"ReferenceMatch", kMatchKeys, json::Extra::Skip};

constexpr std::string_view kSavedKeys[] = {"source_rate", "source_frames", "reference_rate",         "reference_frames",
                                           "config",      "matches",       "unmatched_reference_ids"};
constexpr json::RecordShape kSavedShape{"SavedAlignment", kSavedKeys, json::Extra::Refuse};

template <class E, std::size_t N>
auto enum_reader(const std::array<json::EnumName<E>, N>& names) {
    return [&names](json::Value v) { return json::read_enum(v, names); };
}

std::expected<NoteId, json::Error> read_id(json::Value v) {
    auto id = json::read_integer<std::uint64_t>(v);
    if (!id) return std::unexpected(std::move(id.error()));
    return NoteId{*id};
}

std::expected<FrameRange, json::Error> read_span(json::Value v) {
    auto span = json::read_sample_span(v);
    if (!span) return std::unexpected(std::move(span.error()));
    return FrameRange{span->start, span->end};
}

void write_optional_observation(json::Writer& w, const std::optional<MelodyObservation>& observation) {
    if (observation) {
        write_melody_observation(w, *observation);
    } else {
        w.null();
    }
}

}  // namespace

void write_alignment_config(json::Writer& w, const AlignmentConfig& config) {
    w.begin_object();
    w.member("mode", json::enum_name(config.mode, kModeNames));
    w.member("octaves", json::enum_name(config.octaves, kOctaveNames));
    w.member("pitch_strength", config.pitch_strength);
    w.member("timing_strength", config.timing_strength);
    w.member("minimum_confidence", config.minimum_confidence);
    w.member("band_notes", config.band_notes);
    w.member("max_cells", config.max_cells);
    w.end_object();
}

std::expected<AlignmentConfig, json::Error> read_alignment_config(json::Value v) {
    const AlignmentConfig defaults;
    AlignmentConfig config;
    json::RecordReader r(v, kConfigShape);
    r.defaulted("mode", config.mode, defaults.mode, enum_reader(kModeNames));
    r.defaulted("octaves", config.octaves, defaults.octaves, enum_reader(kOctaveNames));
    r.defaulted("pitch_strength", config.pitch_strength, defaults.pitch_strength);
    r.defaulted("timing_strength", config.timing_strength, defaults.timing_strength);
    r.defaulted("minimum_confidence", config.minimum_confidence, defaults.minimum_confidence);
    r.defaulted("band_notes", config.band_notes, defaults.band_notes);
    r.defaulted("max_cells", config.max_cells, defaults.max_cells);
    return r.finish_with(config);
}

void write_melody_observation(json::Writer& w, const MelodyObservation& observation) {
    w.begin_object();
    w.member("id", observation.id.value);
    w.key("span");
    w.sample_span(observation.span.start, observation.span.end);
    w.member("pitch", observation.pitch);
    w.member("confidence", observation.confidence);
    w.end_object();
}

std::expected<MelodyObservation, json::Error> read_melody_observation(json::Value v) {
    MelodyObservation observation;
    json::RecordReader r(v, kObservationShape);
    r.required("id", observation.id, read_id);
    r.required("span", observation.span, read_span);
    r.required("pitch", observation.pitch, json::read_pitch_hz);
    r.required("confidence", observation.confidence);
    return r.finish_with(observation);
}

void write_manual_match(json::Writer& w, const ManualMatch& match) {
    w.begin_object();
    w.member("source_id", match.source_id.value);
    w.key("reference_id");
    if (match.reference_id) {
        w.value(match.reference_id->value);
    } else {
        w.null();
    }
    w.end_object();
}

std::expected<ManualMatch, json::Error> read_manual_match(json::Value v) {
    ManualMatch match;
    json::RecordReader r(v, kManualShape);
    r.required("source_id", match.source_id, read_id);
    r.optional("reference_id", match.reference_id, read_id);
    return r.finish_with(match);
}

void write_reference_match(json::Writer& w, const ReferenceMatch& match) {
    w.begin_object();
    w.key("recording");
    write_melody_observation(w, match.recording);
    w.key("reference");
    write_optional_observation(w, match.reference);
    w.member("status", json::enum_name(match.status, kStatusNames));
    w.member("confidence", match.confidence);
    w.member("octave_shift", match.octave_shift);
    w.end_object();
}

std::expected<ReferenceMatch, json::Error> read_reference_match(json::Value v) {
    ReferenceMatch match;
    json::RecordReader r(v, kMatchShape);
    r.required("recording", match.recording, read_melody_observation);
    r.optional("reference", match.reference, read_melody_observation);
    r.required("status", match.status, enum_reader(kStatusNames));
    r.optional("confidence", match.confidence);
    r.optional("octave_shift", match.octave_shift);
    return r.finish_with(std::move(match));
}

void write_saved_alignment(json::Writer& w, const SavedAlignment& alignment) {
    w.begin_object();
    w.member("source_rate", alignment.source_rate);
    w.member("source_frames", alignment.source_frames);
    w.member("reference_rate", alignment.reference_rate);
    w.member("reference_frames", alignment.reference_frames);
    w.key("config");
    write_alignment_config(w, alignment.config);
    w.key("matches");
    w.begin_array();
    for (const ReferenceMatch& match : alignment.matches) write_reference_match(w, match);
    w.end_array();
    w.key("unmatched_reference_ids");
    w.begin_array();
    for (NoteId id : alignment.unmatched_reference_ids) w.value(id.value);
    w.end_array();
    w.end_object();
}

std::expected<SavedAlignment, json::Error> read_saved_alignment(json::Value v) {
    SavedAlignment alignment;
    json::RecordReader r(v, kSavedShape);
    r.required("source_rate", alignment.source_rate, json::read_nonzero_u32);
    r.required("source_frames", alignment.source_frames);
    r.required("reference_rate", alignment.reference_rate, json::read_nonzero_u32);
    r.required("reference_frames", alignment.reference_frames);
    r.required("config", alignment.config, read_alignment_config);
    r.required("matches", alignment.matches, json::list_of(read_reference_match));
    r.required("unmatched_reference_ids", alignment.unmatched_reference_ids, json::list_of(read_id));
    if (auto done = r.finish(); !done) return std::unexpected(std::move(done.error()));
    if (auto checked = check_saved_alignment(alignment); !checked) {
        return std::unexpected(json::Error{json::Error::Custom{message(checked.error())}});
    }
    return alignment;
}

}  // namespace pitch
