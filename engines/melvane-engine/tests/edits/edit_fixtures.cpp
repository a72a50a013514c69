/*
 * Builds the fixed project, pitch data and analysis that the edit tests start from, and compares
 * drawn curves. The frames feed the notes, both go into the analysis, and a revision state pairs a
 * project with that analysis under the take's asset id. Each call builds new objects, so a test
 * can change its copy freely.
 */
#include "edits/edit_fixtures.hpp"

namespace engine::testing {

// The parse result is unwrapped without a check, so the text must be a well-formed UUID; the
// header's constants call this while static data is initialised.
json::Uuid fixed_uuid(std::string_view text) { return json::parse_uuid(text).value(); }

pitch::PitchTrack take_track() {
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

pitch::NoteSequence take_notes() {
    const pitch::PitchTrack track = take_track();
    // The last value is the next free note id, one past the three below, so a split or insert
    // yields note 4.
    pitch::NoteSequence notes{track.source_rate, track.source_frames, {}, 4};
    const pitch::FrameRange ranges[] = {{0, 8000}, {12800, 19200}, {25600, 32000}};
    for (std::uint64_t i = 0; i < 3; ++i) {
        notes.notes.push_back(
            pitch::analyze_note_range(track, pitch::NoteId{i + 1}, ranges[i].start, ranges[i].end, 220.0f).value());
    }
    return notes;
}

AnalysisResult take_analysis() { return {kTake, {}, take_track(), take_notes()}; }

Project edit_project() {
    Project project;
    project.id = fixed_uuid("0f8e2d3c-4b5a-4697-8877-665544332211");
    project.name = "Session";
    project.assets = {{kTake, "/takes/lead.wav", {}, pitch::kAnalysisRate, 1, 200 * pitch::kAnalysisHop},
                      {kOtherTake, "/takes/guide.wav", {}, pitch::kAnalysisRate, 1, 16000}};
    Clip clip = create_clip(project.assets[0], "Verse", 0);
    // Replaces the id from create_clip so tests can name the clip.
    clip.id = kClip;
    project.tracks.resize(2);
    project.tracks[0].id = kLead;
    project.tracks[0].name = "Lead";
    project.tracks[0].clips = {clip};
    project.tracks[1].id = kBacking;
    project.tracks[1].name = "Backing";
    return project;
}

RevisionState edit_state(const Project& project, bool with_analysis) {
    RevisionState state{std::make_shared<const Project>(project), {}};
    // Without this entry, operations that need analysis notes fail.
    if (with_analysis) state.analyses[kTake] = std::make_shared<const AnalysisResult>(take_analysis());
    return state;
}

// The reference goes stale once the track or clip vector is resized or erased from.
Clip& clip_in(Project& project, std::size_t track, std::size_t clip) { return project.tracks[track].clips[clip]; }

void expect_curve(const std::vector<pitch::DrawnPoint>& actual, const std::vector<pitch::DrawnPoint>& expected) {
    // A size mismatch leaves only this helper; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].position, expected[i].position);
        EXPECT_FLOAT_EQ(actual[i].offset_cents, expected[i].offset_cents);
    }
}

}  // namespace engine::testing
