#pragma once
// JSON form of contours and detection settings: one object per record with
// its fields in declaration order, absent pitches and non-finite floats
// written as null. Both records are open (unknown keys skipped) and read as
// objects or positional arrays. The settings are written only, for cache
// keys. [any-thread]

#include <expected>
#include <string_view>

#include "json/document.hpp"
#include "json/error.hpp"
#include "json/writer.hpp"
#include "pitch/analysis/pitch_track.hpp"

namespace pitch {

void write_pitch_frame(json::Writer& writer, const PitchFrame& frame);
void write_pitch_track(json::Writer& writer, const PitchTrack& track);
void write_detection_thresholds(json::Writer& writer, const DetectionThresholds& thresholds);

// "swift-f0-v030" or "yin"; another name fails with the unknown-variant error
// listing both.
[[nodiscard]] std::expected<PitchDetectorKind, json::Error> read_detector_kind(json::Value value);

// The raw and the accepted pitch may be null or, in an object, absent; the
// accepted pitch must then be a finite positive f32 ("pitch must be finite
// and positive"); every other field is required. Errors name "struct PitchFrame" and, for a
// short array, "struct PitchFrame with 7 elements".
[[nodiscard]] std::expected<PitchFrame, json::Error> read_pitch_frame(json::Value value);

// Every field required. Errors name "struct PitchTrack" and "struct PitchTrack
// with 6 elements". Geometry is not checked here.
[[nodiscard]] std::expected<PitchTrack, json::Error> read_pitch_track(json::Value value);

// A track read on its own from its text, where a repeated key fails.
[[nodiscard]] std::expected<PitchTrack, json::Error> parse_pitch_track(std::string_view text);

}  // namespace pitch
