#pragma once
// A small editable project: one 16000 Hz take analysed into three notes, a
// track holding one clip of it and a second, empty track.

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "engine/edits/working_copy.hpp"
#include "engine/model/project.hpp"
#include "json/uuid.hpp"
#include "pitch/notes/note_expression.hpp"

namespace engine::testing {

inline json::Uuid fixed_uuid(std::string_view text) { return json::parse_uuid(text).value(); }

inline const AssetId kTake{fixed_uuid("6f9619ff-8b86-4d01-b42d-00cf4fc964ff")};
inline const AssetId kOtherTake{fixed_uuid("5e5e5e5e-1111-4222-8333-444455556666")};
inline const TrackId kLead{fixed_uuid("7a7a7a7a-0000-4000-8000-000000000001")};
inline const TrackId kBacking{fixed_uuid("7a7a7a7a-0000-4000-8000-000000000002")};
inline const ClipId kClip{fixed_uuid("c0c0c0c0-0000-4000-8000-000000000001")};
inline const ClipId kUnknownClip{fixed_uuid("c0c0c0c0-0000-4000-8000-0000000000ff")};
inline const TrackId kUnknownTrack{fixed_uuid("7a7a7a7a-0000-4000-8000-0000000000ff")};

// 200 analysis frames of 256 samples, voiced at 220 Hz: 51200 source frames.
inline pitch::PitchTrack take_track() {
    pitch::PitchTrack track;
    track.source_rate = pitch::kAnalysisRate;
    track.source_frames = 200 * pitch::kAnalysisHop;
    for (std::uint64_t k = 0; k < 200; ++k) {
        pitch::PitchFrame frame;
        frame.analysis_position = k * pitch::kAnalysisHop;
        frame.source_position = k * pitch::kAnalysisHop;
        frame.pitch = 220.0f;
        frame.raw_pitch_hz = 220.0f;
        frame.raw_confidence = frame.confidence = 0.9f;
        frame.level_dbfs = -20.0f;
        track.frames.push_back(frame);
    }
    return track;
}

// Notes 1..3 at [0, 8000), [12800, 19200), [25600, 32000).
inline pitch::NoteSequence take_notes() {
    const pitch::PitchTrack track = take_track();
    pitch::NoteSequence notes{track.source_rate, track.source_frames, {}, 4};
    const pitch::FrameRange ranges[] = {{0, 8000}, {12800, 19200}, {25600, 32000}};
    for (std::uint64_t i = 0; i < 3; ++i) {
        notes.notes.push_back(
            pitch::analyze_note_range(track, pitch::NoteId{i + 1}, ranges[i].start, ranges[i].end, 220.0f).value());
    }
    return notes;
}

inline AnalysisResult take_analysis() { return {kTake, {}, take_track(), take_notes()}; }

inline Project edit_project() {
    Project project;
    project.id = fixed_uuid("0f8e2d3c-4b5a-4697-8877-665544332211");
    project.name = "Session";
    project.assets = {{kTake, "/takes/lead.wav", {}, pitch::kAnalysisRate, 1, 200 * pitch::kAnalysisHop},
                      {kOtherTake, "/takes/guide.wav", {}, pitch::kAnalysisRate, 1, 16000}};
    Clip clip = create_clip(project.assets[0], "Verse", 0);
    clip.id = kClip;
    project.tracks.resize(2);
    project.tracks[0].id = kLead;
    project.tracks[0].name = "Lead";
    project.tracks[0].clips = {clip};
    project.tracks[1].id = kBacking;
    project.tracks[1].name = "Backing";
    return project;
}

inline RevisionState edit_state(const Project& project, bool with_analysis = true) {
    RevisionState state{std::make_shared<const Project>(project), {}};
    if (with_analysis) state.analyses[kTake] = std::make_shared<const AnalysisResult>(take_analysis());
    return state;
}

inline Clip& clip_in(Project& project, std::size_t track = 0, std::size_t clip = 0) {
    return project.tracks[track].clips[clip];
}

// Positions exact, offsets to a few float steps (they are interpolated).
inline void expect_curve(const std::vector<pitch::DrawnPoint>& actual, const std::vector<pitch::DrawnPoint>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].position, expected[i].position);
        EXPECT_FLOAT_EQ(actual[i].offset_cents, expected[i].offset_cents);
    }
}

}  // namespace engine::testing
