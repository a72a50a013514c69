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

json::Uuid fixed_uuid(std::string_view text);

inline const AssetId kTake{fixed_uuid("6f9619ff-8b86-4d01-b42d-00cf4fc964ff")};
inline const AssetId kOtherTake{fixed_uuid("5e5e5e5e-1111-4222-8333-444455556666")};
inline const TrackId kLead{fixed_uuid("7a7a7a7a-0000-4000-8000-000000000001")};
inline const TrackId kBacking{fixed_uuid("7a7a7a7a-0000-4000-8000-000000000002")};
inline const ClipId kClip{fixed_uuid("c0c0c0c0-0000-4000-8000-000000000001")};
inline const ClipId kUnknownClip{fixed_uuid("c0c0c0c0-0000-4000-8000-0000000000ff")};
inline const TrackId kUnknownTrack{fixed_uuid("7a7a7a7a-0000-4000-8000-0000000000ff")};

// 200 analysis frames of 256 samples, voiced at 220 Hz: 51200 source frames.
pitch::PitchTrack take_track();

// Notes 1..3 at [0, 8000), [12800, 19200), [25600, 32000).
pitch::NoteSequence take_notes();

AnalysisResult take_analysis();

Project edit_project();

RevisionState edit_state(const Project& project, bool with_analysis = true);

Clip& clip_in(Project& project, std::size_t track = 0, std::size_t clip = 0);

// Positions exact, offsets to a few float steps (they are interpolated).
void expect_curve(const std::vector<pitch::DrawnPoint>& actual, const std::vector<pitch::DrawnPoint>& expected);

}  // namespace engine::testing
