/*
 * Builds a synthetic take whose notes, pitch track, asset and project agree in rate and length.
 * The notes come first: track_over samples them into a pitch track, curve_over reduces that to a
 * curve, and take_analysis files notes and track under the take's asset. The project uses the same
 * asset, so a test can pair the two directly.
 */
#include "correction/correction_fixtures.hpp"

namespace engine::correction_fixtures {

float hz_of_midi(double midi) { return static_cast<float>(440.0 * std::exp2((midi - 69.0) / 12.0)); }

pitch::Note make_note(std::uint64_t id, std::uint64_t start, std::uint64_t end, float center_hz, float confidence) {
    pitch::Note note;
    note.id = {id};
    note.range = {start, end};
    note.center = center_hz;
    note.confidence = confidence;
    return note;
}

pitch::NoteSequence sequence_of(std::uint32_t rate, std::uint64_t frames, std::vector<pitch::Note> notes) {
    pitch::NoteSequence seq;
    seq.rate = rate;
    seq.source_frames = frames;
    // The next free id is one above the largest in use, or 1 for no notes. It must be found before
    // the notes are moved away.
    std::uint64_t next = 1;
    for (const pitch::Note& note : notes) next = std::max(next, note.id.value + 1);
    seq.notes = std::move(notes);
    seq.next_id = next;
    return seq;
}

pitch::PitchTrack track_over(const pitch::NoteSequence& notes, std::uint64_t hop) {
    pitch::PitchTrack track;
    track.source_rate = notes.rate;
    track.source_frames = notes.source_frames;
    for (std::uint64_t pos = 0; pos < notes.source_frames; pos += hop) {
        pitch::PitchFrame frame;
        frame.source_position = pos;
        for (const pitch::Note& note : notes.notes) {
            // The range is half-open; where notes overlap, the later one in the list wins. Outside
            // the notes the pitch stays unset.
            if (note.range.start <= pos && pos < note.range.end) frame.pitch = note.center;
        }
        track.frames.push_back(frame);
    }
    return track;
}

pitch::PitchCurve curve_over(const pitch::NoteSequence& notes, std::uint64_t hop) {
    return pitch::collect_pitch_points(track_over(notes, hop)).value();
}

pitch::NoteSequence take_notes() {
    return sequence_of(kTakeRate, kTakeFrames,
                       {make_note(1, 4800, 14400, hz_of_midi(57)), make_note(2, 19200, 28800, hz_of_midi(60)),
                        make_note(3, 33600, 43200, hz_of_midi(64))});
}

AudioAsset take_asset() {
    AudioAsset asset = testing::lead_asset();
    asset.sample_rate = kTakeRate;
    asset.source_frames = kTakeFrames;
    return asset;
}

Project take_project() {
    Project project = testing::minimal_project();
    project.assets = {take_asset()};
    project.tracks[0].clips[0].time_map = resample::identity_time_map(kTakeFrames);
    return project;
}

std::shared_ptr<const AnalysisResult> take_analysis(pitch::NoteSequence notes) {
    auto analysis = std::make_shared<AnalysisResult>();
    analysis->asset = take_asset().id;
    analysis->fingerprint = take_asset().fingerprint;
    // The track has to be sampled before the next line moves the notes out.
    analysis->pitch_track = track_over(notes, 480);
    analysis->notes = std::move(notes);
    return analysis;
}

}  // namespace engine::correction_fixtures
