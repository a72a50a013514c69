#pragma once
// A small synthetic take for the correction data and render plan tests:
// notes, a pitch contour voiced inside the notes, and a one-track project
// holding one clip of it.

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/model/project.hpp"
#include "model/project_fixtures.hpp"
#include "pitch/analysis/pitch_track.hpp"

namespace engine::correction_fixtures {

float hz_of_midi(double midi);

pitch::Note make_note(std::uint64_t id, std::uint64_t start, std::uint64_t end, float center_hz,
                      float confidence = 0.9f);

pitch::NoteSequence sequence_of(std::uint32_t rate, std::uint64_t frames, std::vector<pitch::Note> notes);

// One frame every `hop` source frames, voiced at the center of the note it lies in.
pitch::PitchTrack track_over(const pitch::NoteSequence& notes, std::uint64_t hop);

pitch::PitchCurve curve_over(const pitch::NoteSequence& notes, std::uint64_t hop);

// The take: 48000 Hz, one second, three notes (A3, C4, E4).
inline constexpr std::uint32_t kTakeRate = 48000;
inline constexpr std::uint64_t kTakeFrames = 48000;

pitch::NoteSequence take_notes();

AudioAsset take_asset();

// minimal_project() with the take as its asset and its one clip.
Project take_project();

std::shared_ptr<const AnalysisResult> take_analysis(pitch::NoteSequence notes = take_notes());

}  // namespace engine::correction_fixtures
