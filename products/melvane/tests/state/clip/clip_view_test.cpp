/*
 * Checks how build_clip_view turns a correction into the rows the inspector shows, the clip's own
 * figures and the canvas feed, and how find_note_row looks a row up by note id.
 */
#include "app/state/clip/clip_view.hpp"

#include "engine/correction/clip_correction.hpp"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(ClipView, RowsTakeTheOffsetsAndLevelsTheInspectorShows) {
    engine::ClipCorrection c;
    engine::NoteView n;
    n.id = 12;
    n.start_seconds = 0.5;
    n.end_seconds = 0.9;
    n.target_pitch = 64.25f;
    n.manual_cents = 20.0f;
    n.correction_cents = -35.0f;
    n.gain_db = 2.0f;
    n.leveling_db = -3.5f;
    n.formant_semitones = 1.5f;
    n.note_formant_semitones = 0.5f;
    n.vibrato_preserve = 0.4f;
    // Only the vibrato flag is set. The drift flag keeps its default, so the two results below
    // show that each is read from its own field.
    n.edit_sets_vibrato_preserve = 1;
    c.notes = {n};
    c.duration_seconds = 3.0;
    c.project_rate = 48000;
    c.key.confidence = 0.7f;
    const engine::WaveformOverview overview;
    const ClipView clip = build_clip_view(c, &overview);
    ASSERT_EQ(clip.rows.size(), 1u);
    const NoteRow& row = clip.rows[0];
    EXPECT_EQ(row.pitch, 64.25f);
    EXPECT_EQ(row.manual_cents, 20.0f);
    EXPECT_EQ(row.base_cents, -35.0f);  // what the global correction applies
    EXPECT_EQ(row.own_gain_db, 2.0f);
    EXPECT_EQ(row.base_gain_db, -3.5f);  // the note's level
    EXPECT_EQ(row.formant_semitones, 1.5f);
    EXPECT_EQ(row.own_formant_semitones, 0.5f);
    EXPECT_TRUE(row.vibrato_keep_set);
    EXPECT_FALSE(row.drift_set);
    EXPECT_EQ(clip.duration, 3.0);
    EXPECT_EQ(clip.sample_rate, 48000u);
    // The view keeps the address it was given, so the overview has to outlive the clip.
    EXPECT_EQ(clip.overview, &overview);
    EXPECT_EQ(clip.key.confidence, 0.7f);
    ASSERT_EQ(clip.canvas.notes.size(), 1u);
    // 2.0 + -3.5 = -1.5, while the row above keeps the two parts separate.
    EXPECT_EQ(clip.canvas.notes[0].gain, -1.5f);  // the canvas shows the gain as it sounds
    // The result points into clip.rows, so it holds only as long as that list is unchanged; an
    // unknown id gives null.
    EXPECT_EQ(find_note_row(clip, 12), &clip.rows[0]);
    EXPECT_EQ(find_note_row(clip, 13), nullptr);
}

}  // namespace
}  // namespace app
