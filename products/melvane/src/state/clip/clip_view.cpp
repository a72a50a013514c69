/*
 * Builds the view of a clip that the interface reads: one row of values for each note, the canvas
 * feed, the key estimate and the waveform overview. build_clip_view makes it in one pass from a
 * correction, and find_note_row looks rows up by note id.
 */
#include "app/state/clip/clip_view.hpp"

#include "engine/correction/clip_correction.hpp"

#include <algorithm>

namespace app {

namespace {

// Own and base amounts stay in separate fields, where the canvas blob holds their sum for gain.
NoteRow note_row(const engine::NoteView& n) {
    NoteRow row;
    row.id = n.id;
    row.start = n.start_seconds;
    row.end = n.end_seconds;
    row.pitch = n.target_pitch;
    row.manual_cents = n.manual_cents;
    row.base_cents = n.correction_cents;
    row.vibrato_depth_cents = n.vibrato_depth_cents;
    row.vibrato_rate_hz = n.vibrato_rate_hz;
    row.vibrato_keep = n.vibrato_preserve;
    row.drift = n.drift;
    row.formant_semitones = n.formant_semitones;
    row.own_formant_semitones = n.note_formant_semitones;
    row.own_gain_db = n.gain_db;
    row.base_gain_db = n.leveling_db;
    row.vibrato_keep_set = n.edit_sets_vibrato_preserve != 0;
    row.drift_set = n.edit_sets_drift != 0;
    return row;
}

}  // namespace

ClipView build_clip_view(const engine::ClipCorrection& correction, const engine::WaveformOverview* overview,
                         const std::optional<harmony::Scale>& project_scale) {
    ClipView clip;
    clip.duration = correction.duration_seconds;
    clip.sample_rate = correction.project_rate;
    clip.rows.reserve(correction.notes.size());
    for (const engine::NoteView& n : correction.notes) clip.rows.push_back(note_row(n));
    clip.canvas = canvas_feed_from_correction(correction, project_scale);
    // The overview pointer is stored as given, so the waveform must outlive the view.
    clip.overview = overview;
    clip.key = correction.key;
    return clip;
}

// The result points into clip.rows and is valid only until those rows change. An unknown id gives
// null.
const NoteRow* find_note_row(const ClipView& clip, kavri_pitch::NoteId id) {
    const auto it = std::find_if(clip.rows.begin(), clip.rows.end(), [&](const NoteRow& r) { return r.id == id; });
    return it == clip.rows.end() ? nullptr : &*it;
}

}  // namespace app
