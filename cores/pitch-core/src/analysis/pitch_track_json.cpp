#include "pitch/analysis/pitch_track_json.hpp"

#include <array>

#include "json/json.hpp"

namespace pitch {

namespace {

constexpr std::string_view kTrackKeys[] = {"detector",      "source_rate",  "analysis_rate",
                                           "source_frames", "analysis_hop", "frames"};
constexpr json::RecordShape kTrackShape{"PitchTrack", kTrackKeys, json::Extra::Skip};

constexpr std::string_view kFrameKeys[] = {"analysis_position", "source_position", "raw_pitch_hz", "raw_confidence",
                                           "confidence",        "pitch",           "level_dbfs"};
constexpr json::RecordShape kFrameShape{"PitchFrame", kFrameKeys, json::Extra::Skip};

constexpr std::string_view kThresholdKeys[] = {"min_hz", "max_hz", "confidence_threshold", "min_level_dbfs",
                                               "repair_isolated_errors"};

constexpr std::array<json::EnumName<PitchDetectorKind>, 2> kDetectorNames{{
    {"swift-f0-v030", PitchDetectorKind::SwiftF0},
    {"yin", PitchDetectorKind::Yin},
}};

}  // namespace

void write_pitch_frame(json::Writer& writer, const PitchFrame& frame) {
    writer.begin_object();
    writer.member(kFrameKeys[0], frame.analysis_position);
    writer.member(kFrameKeys[1], frame.source_position);
    writer.member(kFrameKeys[2], frame.raw_pitch_hz);
    writer.member(kFrameKeys[3], frame.raw_confidence);
    writer.member(kFrameKeys[4], frame.confidence);
    writer.member(kFrameKeys[5], frame.pitch);
    writer.member(kFrameKeys[6], frame.level_dbfs);
    writer.end_object();
}

void write_pitch_track(json::Writer& writer, const PitchTrack& track) {
    writer.begin_object();
    writer.member(kTrackKeys[0], detector_kind_text(track.detector));
    writer.member(kTrackKeys[1], track.source_rate);
    writer.member(kTrackKeys[2], track.analysis_rate);
    writer.member(kTrackKeys[3], track.source_frames);
    writer.member(kTrackKeys[4], track.analysis_hop);
    writer.key(kTrackKeys[5]);
    writer.begin_array();
    for (const PitchFrame& frame : track.frames) write_pitch_frame(writer, frame);
    writer.end_array();
    writer.end_object();
}

void write_detection_thresholds(json::Writer& writer, const DetectionThresholds& thresholds) {
    writer.begin_object();
    writer.member(kThresholdKeys[0], thresholds.min_hz);
    writer.member(kThresholdKeys[1], thresholds.max_hz);
    writer.member(kThresholdKeys[2], thresholds.confidence_threshold);
    writer.member(kThresholdKeys[3], thresholds.min_level_dbfs);
    writer.member(kThresholdKeys[4], thresholds.repair_isolated_errors);
    writer.end_object();
}

std::expected<PitchDetectorKind, json::Error> read_detector_kind(json::Value value) {
    return json::read_enum(value, kDetectorNames);
}

std::expected<PitchFrame, json::Error> read_pitch_frame(json::Value value) {
    PitchFrame frame;
    json::RecordReader reader(value, kFrameShape);
    reader.required(kFrameKeys[0], frame.analysis_position);
    reader.required(kFrameKeys[1], frame.source_position);
    reader.optional(kFrameKeys[2], frame.raw_pitch_hz);
    reader.required(kFrameKeys[3], frame.raw_confidence);
    reader.required(kFrameKeys[4], frame.confidence);
    reader.optional(kFrameKeys[5], frame.pitch, json::read_pitch_hz);
    reader.required(kFrameKeys[6], frame.level_dbfs);
    return reader.finish_with(frame);
}

std::expected<PitchTrack, json::Error> read_pitch_track(json::Value value) {
    PitchTrack track;
    json::RecordReader reader(value, kTrackShape);
    reader.required(kTrackKeys[0], track.detector, read_detector_kind);
    reader.required(kTrackKeys[1], track.source_rate);
    reader.required(kTrackKeys[2], track.analysis_rate);
    reader.required(kTrackKeys[3], track.source_frames);
    reader.required(kTrackKeys[4], track.analysis_hop);
    reader.required(kTrackKeys[5], track.frames, json::list_of(read_pitch_frame));
    return reader.finish_with(track);
}

std::expected<PitchTrack, json::Error> parse_pitch_track(std::string_view text) {
    return json::read_text(text, read_pitch_track);
}

}  // namespace pitch
