/*
 * Maps pitch frames and tracks to JSON and back through one record table per type, so writing and
 * reading use the same field names. The track table nests the frame table for its list, and
 * detector kinds go through one table of names in both directions. Thresholds are written but have
 * no reader here.
 */
#include "pitch/analysis/pitch_track_json.hpp"

#include <array>

#include "json/json.hpp"

namespace pitch {

namespace {

// These strings repeat the ones in detector_kind_text and have to change together with them.
// Renaming one also stops tracks written with the old name from being read.
constexpr std::array<json::EnumName<PitchDetectorKind>, 2> kDetectorNames{{
    {"swift-f0-v030", PitchDetectorKind::SwiftF0},
    {"yin", PitchDetectorKind::Yin},
}};

// Both pitches may be null: raw_pitch_hz when the detector gave none, pitch when the frame is
// unvoiced. Only pitch is read through json::read_pitch_hz.
constexpr auto kPitchFrame = json::record<PitchFrame>(
    "PitchFrame", json::Extra::Skip,
    json::required("analysis_position", &PitchFrame::analysis_position),
    json::required("source_position", &PitchFrame::source_position),
    json::nullable("raw_pitch_hz", &PitchFrame::raw_pitch_hz),
    json::required("raw_confidence", &PitchFrame::raw_confidence),
    json::required("confidence", &PitchFrame::confidence),
    json::nullable("pitch", &PitchFrame::pitch, json::checked(json::read_pitch_hz)),
    json::required("level_dbfs", &PitchFrame::level_dbfs));

constexpr auto kPitchTrack = json::record<PitchTrack>(
    "PitchTrack", json::Extra::Skip,
    json::required("detector", &PitchTrack::detector, json::enum_names(kDetectorNames)),
    json::required("source_rate", &PitchTrack::source_rate),
    json::required("analysis_rate", &PitchTrack::analysis_rate),
    json::required("source_frames", &PitchTrack::source_frames),
    json::required("analysis_hop", &PitchTrack::analysis_hop),
    json::required("frames", &PitchTrack::frames, json::list(kPitchFrame)));

// Written only, for cache keys.
constexpr auto kDetectionThresholds = json::record<DetectionThresholds>(
    "DetectionThresholds", json::Extra::Refuse,
    json::required("min_hz", &DetectionThresholds::min_hz),
    json::required("max_hz", &DetectionThresholds::max_hz),
    json::required("confidence_threshold", &DetectionThresholds::confidence_threshold),
    json::required("min_level_dbfs", &DetectionThresholds::min_level_dbfs),
    json::required("repair_isolated_errors", &DetectionThresholds::repair_isolated_errors));

}  // namespace

void write_pitch_frame(json::Writer& writer, const PitchFrame& frame) { kPitchFrame.write(writer, frame); }

void write_pitch_track(json::Writer& writer, const PitchTrack& track) { kPitchTrack.write(writer, track); }

// Since the text feeds cache keys, a renamed or added field changes the keys for settings that are
// otherwise the same.
void write_detection_thresholds(json::Writer& writer, const DetectionThresholds& thresholds) {
    kDetectionThresholds.write(writer, thresholds);
}

std::expected<PitchDetectorKind, json::Error> read_detector_kind(json::Value value) {
    return json::read_enum(value, kDetectorNames);
}

std::expected<PitchFrame, json::Error> read_pitch_frame(json::Value value) { return kPitchFrame.read(value); }

// The tables describe fields one at a time. How positions relate across frames is the business of
// pitch_frames_are_consistent, which a caller has to run separately.
std::expected<PitchTrack, json::Error> read_pitch_track(json::Value value) { return kPitchTrack.read(value); }

std::expected<PitchTrack, json::Error> parse_pitch_track(std::string_view text) {
    return json::read_text(text, read_pitch_track);
}

}  // namespace pitch
