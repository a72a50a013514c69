#pragma once
// The selected clip as the workspace draws it for one pass: a row of edit
// values per note, the canvas's lists, the take's overview and the detected
// key. Built by the frame update from the clip's correction data; owns
// everything but the overview, which it borrows for the pass.
//
// [UI thread; the build itself is pure]

#include <cstdint>
#include <optional>
#include <vector>

#include "app/state/clip/canvas_feed.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "tonality/key_inference.hpp"

namespace engine {
struct ClipCorrection;
struct WaveformOverview;
}  // namespace engine

namespace app {

// One note's values as the inspector edits them.
struct NoteRow {
    kavri_pitch::NoteId id = 0;
    double start = 0.0;  // seconds, project clock
    double end = 0.0;
    float pitch = 0.0f;         // MIDI, as shown
    float manual_cents = 0.0f;  // the note's own pitch offset
    float base_cents = 0.0f;    // the correction the global settings apply
    float vibrato_depth_cents = 0.0f;
    float vibrato_rate_hz = 0.0f;
    float vibrato_keep = 0.0f;  // 0..2
    float drift = 0.0f;         // 0..1
    float formant_semitones = 0.0f;      // as it sounds: global plus own
    float own_formant_semitones = 0.0f;  // the note's own offset
    float own_gain_db = 0.0f;
    float base_gain_db = 0.0f;  // the note's automatic level
    bool vibrato_keep_set = false;  // set on the note, not inherited
    bool drift_set = false;
};

struct ClipView {
    double duration = 0.0;         // seconds
    std::uint32_t sample_rate = 0;  // Hz, the project's
    std::vector<NoteRow> rows;      // in note order
    CanvasFeed canvas;       // notes, contours, curves and the other canvas lists
    const engine::WaveformOverview* overview = nullptr;  // none: no overview
    tonality::KeyEstimate key;  // the detected key, its confidence and candidates
};

// The clip view of `correction`; `overview` (may be nullptr) is borrowed;
// the canvas's snap mask is that of the active scale (`active_scale`).
ClipView build_clip_view(const engine::ClipCorrection& correction, const engine::WaveformOverview* overview,
                         const std::optional<harmony::Scale>& project_scale = std::nullopt);

// The row of `id`; nullptr when the clip has no such note.
const NoteRow* find_note_row(const ClipView& clip, kavri_pitch::NoteId id);

}  // namespace app
