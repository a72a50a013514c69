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

inline float hz_of_midi(double midi) { return static_cast<float>(440.0 * std::exp2((midi - 69.0) / 12.0)); }

inline pitch::Note make_note(std::uint64_t id, std::uint64_t start, std::uint64_t end, float center_hz,
                             float confidence = 0.9f) {
    pitch::Note note;
    note.id = {id};
    note.range = {start, end};
    note.center = center_hz;
    note.confidence = confidence;
    return note;
}

inline pitch::NoteSequence sequence_of(std::uint32_t rate, std::uint64_t frames, std::vector<pitch::Note> notes) {
    pitch::NoteSequence seq;
    seq.rate = rate;
    seq.source_frames = frames;
    std::uint64_t next = 1;
    for (const pitch::Note& note : notes) next = std::max(next, note.id.value + 1);
    seq.notes = std::move(notes);
    seq.next_id = next;
    return seq;
}

// One frame every `hop` source frames, voiced at the center of the note it lies in.
inline pitch::PitchTrack track_over(const pitch::NoteSequence& notes, std::uint64_t hop) {
    pitch::PitchTrack track;
    track.source_rate = notes.rate;
    track.source_frames = notes.source_frames;
    for (std::uint64_t pos = 0; pos < notes.source_frames; pos += hop) {
        pitch::PitchFrame frame;
        frame.source_position = pos;
        for (const pitch::Note& note : notes.notes) {
            if (note.range.start <= pos && pos < note.range.end) frame.pitch = note.center;
        }
        track.frames.push_back(frame);
    }
    return track;
}

inline pitch::PitchCurve curve_over(const pitch::NoteSequence& notes, std::uint64_t hop) {
    return pitch::collect_pitch_points(track_over(notes, hop)).value();
}

// The take: 48000 Hz, one second, three notes (A3, C4, E4).
inline constexpr std::uint32_t kTakeRate = 48000;
inline constexpr std::uint64_t kTakeFrames = 48000;

inline pitch::NoteSequence take_notes() {
    return sequence_of(kTakeRate, kTakeFrames,
                       {make_note(1, 4800, 14400, hz_of_midi(57)), make_note(2, 19200, 28800, hz_of_midi(60)),
                        make_note(3, 33600, 43200, hz_of_midi(64))});
}

inline AudioAsset take_asset() {
    AudioAsset asset = testing::lead_asset();
    asset.sample_rate = kTakeRate;
    asset.source_frames = kTakeFrames;
    return asset;
}

// minimal_project() with the take as its asset and its one clip.
inline Project take_project() {
    Project project = testing::minimal_project();
    project.assets = {take_asset()};
    project.tracks[0].clips[0].time_map = resample::identity_time_map(kTakeFrames);
    return project;
}

inline std::shared_ptr<const AnalysisResult> take_analysis(pitch::NoteSequence notes = take_notes()) {
    auto analysis = std::make_shared<AnalysisResult>();
    analysis->asset = take_asset().id;
    analysis->fingerprint = take_asset().fingerprint;
    analysis->pitch_track = track_over(notes, 480);
    analysis->notes = std::move(notes);
    return analysis;
}

}  // namespace engine::correction_fixtures
