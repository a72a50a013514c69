/*
 * Converts the alignment types to and from JSON by means of constexpr record tables that tie each
 * key to a member and, where needed, to a codec for its value. The tables for config and
 * observations are nested in those for matches and saved alignments, so a change to one shows in
 * all that use it. The public functions at the end pass straight through to the tables.
 * read_saved_alignment also runs check_alignment, which applies the rules that span several fields
 * or records.
 */
#include "pitch/alignment/reference_alignment_json.hpp"

#include <array>
#include <string_view>

#include "json/record.hpp"
#include "notes/note_json_kinds.hpp"

namespace pitch {

namespace {

// These strings are the stored form of the enum, so changing one changes the format of saved data.
constexpr std::array<json::EnumName<ReferenceMode>, 2> kModeNames{{
    {"pitch-only", ReferenceMode::PitchOnly},
    {"pitch-and-duration", ReferenceMode::PitchAndDuration},
}};

constexpr std::array<json::EnumName<OctavePolicy>, 2> kOctaveNames{{
    {"preserve-recording", OctavePolicy::PreserveRecording},
    {"exact-reference", OctavePolicy::ExactReference},
}};

// The status is stored next to the confidence it was derived from. Reading a whole alignment
// checks that the two agree.
constexpr std::array<json::EnumName<MatchStatus>, 5> kStatusNames{{
    {"matched", MatchStatus::Matched},
    {"low-confidence", MatchStatus::LowConfidence},
    {"unmatched", MatchStatus::Unmatched},
    {"manual", MatchStatus::Manual},
    {"manual-skip", MatchStatus::ManualSkip},
}};

// Ids of alignment records may be 0 when read; check_saved_alignment decides.
constexpr auto kId = json::wrapper(&NoteId::value);

// The table carries no limits for the numbers. The range rules sit in validate_alignment_config,
// which a saved alignment reaches through check_saved_alignment.
constexpr auto kAlignmentConfig = json::record<AlignmentConfig>(
    "AlignmentConfig", json::Extra::Refuse,
    json::defaulted("mode", &AlignmentConfig::mode, json::enum_names(kModeNames)),
    json::defaulted("octaves", &AlignmentConfig::octaves, json::enum_names(kOctaveNames)),
    json::defaulted("pitch_strength", &AlignmentConfig::pitch_strength),
    json::defaulted("timing_strength", &AlignmentConfig::timing_strength),
    json::defaulted("minimum_confidence", &AlignmentConfig::minimum_confidence),
    json::defaulted("band_notes", &AlignmentConfig::band_notes),
    json::defaulted("max_cells", &AlignmentConfig::max_cells));

// Confidence range, note order and unique ids are not expressed here, since observation_fits tests
// them once the whole list is known.
constexpr auto kMelodyObservation = json::record<MelodyObservation>(
    "MelodyObservation", json::Extra::Refuse,
    json::required("id", &MelodyObservation::id, kId),
    json::required("span", &MelodyObservation::span, kFrameRangeJson),
    json::required("pitch", &MelodyObservation::pitch, json::checked(json::read_pitch_hz)),
    json::required("confidence", &MelodyObservation::confidence));

// A null reference_id is meaningful: align_region treats the entry as a manual skip of that
// recording note.
constexpr auto kManualMatch = json::record<ManualMatch>(
    "ManualMatch", json::Extra::Refuse,
    json::required("source_id", &ManualMatch::source_id, kId),
    json::nullable("reference_id", &ManualMatch::reference_id, kId));

// Unlike the other records here, this one is declared with Extra::Skip. Which null fields are
// allowed depends on the status: a manual match has a reference but no confidence, and an
// unmatched note has neither. check_match_evidence decides that.
constexpr auto kReferenceMatch = json::record<ReferenceMatch>(
    "ReferenceMatch", json::Extra::Skip,
    json::required("recording", &ReferenceMatch::recording, kMelodyObservation),
    json::nullable("reference", &ReferenceMatch::reference, kMelodyObservation),
    json::required("status", &ReferenceMatch::status, json::enum_names(kStatusNames)),
    json::nullable("confidence", &ReferenceMatch::confidence),
    json::nullable("octave_shift", &ReferenceMatch::octave_shift));

// Both rates are read with read_nonzero_u32 because check_saved_alignment does not look at them,
// and alignment_time_map later divides by reference_rate.
constexpr auto kSavedAlignment = json::record<SavedAlignment>(
    "SavedAlignment", json::Extra::Refuse,
    json::required("source_rate", &SavedAlignment::source_rate, json::checked(json::read_nonzero_u32)),
    json::required("source_frames", &SavedAlignment::source_frames),
    json::required("reference_rate", &SavedAlignment::reference_rate, json::checked(json::read_nonzero_u32)),
    json::required("reference_frames", &SavedAlignment::reference_frames),
    json::required("config", &SavedAlignment::config, kAlignmentConfig),
    json::required("matches", &SavedAlignment::matches, json::list(kReferenceMatch)),
    json::required("unmatched_reference_ids", &SavedAlignment::unmatched_reference_ids, json::list(kId)));

// Turns the fault into a JSON error that carries its text, so callers of the reader handle a
// single error type.
std::expected<void, json::Error> check_alignment(const SavedAlignment& alignment) {
    auto checked = check_saved_alignment(alignment);
    if (!checked) return std::unexpected(json::Error{json::Error::Custom{message(checked.error())}});
    return {};
}

}  // namespace

void write_alignment_config(json::Writer& w, const AlignmentConfig& config) { kAlignmentConfig.write(w, config); }

// Does not apply validate_alignment_config. align_reference does so before it uses a config.
std::expected<AlignmentConfig, json::Error> read_alignment_config(json::Value v) { return kAlignmentConfig.read(v); }

void write_melody_observation(json::Writer& w, const MelodyObservation& observation) {
    kMelodyObservation.write(w, observation);
}

std::expected<MelodyObservation, json::Error> read_melody_observation(json::Value v) {
    return kMelodyObservation.read(v);
}

void write_manual_match(json::Writer& w, const ManualMatch& match) { kManualMatch.write(w, match); }

std::expected<ManualMatch, json::Error> read_manual_match(json::Value v) { return kManualMatch.read(v); }

void write_reference_match(json::Writer& w, const ReferenceMatch& match) { kReferenceMatch.write(w, match); }

// Reads one match on its own, without comparing its status with its confidence or shift, because
// the minimum confidence is stored in the enclosing alignment.
std::expected<ReferenceMatch, json::Error> read_reference_match(json::Value v) { return kReferenceMatch.read(v); }

void write_saved_alignment(json::Writer& w, const SavedAlignment& alignment) { kSavedAlignment.write(w, alignment); }

// Passes check_alignment to the record reader, so data with the right shape but inconsistent
// matches is reported as an error too.
std::expected<SavedAlignment, json::Error> read_saved_alignment(json::Value v) {
    return kSavedAlignment.read(v, check_alignment);
}

}  // namespace pitch
