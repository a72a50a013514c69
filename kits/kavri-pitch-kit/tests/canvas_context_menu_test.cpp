#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "components/canvas/context_menu/context_menu.hpp"
#include "support/canvas_fixtures.hpp"

namespace kavri_pitch {
namespace {

using testing::notes_at;

std::vector<NoteId> ids_in(const CanvasEvent& event) {
    if (const auto* e = std::get_if<SnapToScale>(&event)) {
        return e->ids;
    }
    if (const auto* e = std::get_if<ResetPitchEdit>(&event)) {
        return e->ids;
    }
    if (const auto* e = std::get_if<DeleteNotes>(&event)) {
        return e->ids;
    }
    std::vector<NoteId> ids;
    if (const auto* e = std::get_if<SetPitches>(&event)) {
        for (const NotePitch& p : e->pitches) {
            ids.push_back(p.id);
        }
    }
    return ids;
}

TEST(CanvasContextMenu, RowsInOrderWithIconsAndSeparators) {
    const std::vector<NoteBlob> notes = notes_at({60.0f, 62.0f, 64.0f});
    const CanvasLabels labels;
    const auto rows = canvas::note_menu_rows(notes, {}, labels, false, notes[0], 0.25);
    const std::vector<std::string> texts = {
        "Snap to Scale",      "Reset Pitch Edit",   "Split Note Here",     "Merge with Next Note",
        "Shift +1 Octave",    "Shift \u22121 Octave", "Copy Note Settings", "Paste Note Settings",
        "Delete Note",        "Reanalyze Region"};
    const std::vector<kavri::IconId> icons = {217, 93, 83, 71, 11, 12, 79, 68, 81, 1};
    ASSERT_EQ(rows.size(), 10u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].label, texts[i]);
        EXPECT_EQ(rows[i].icon, icons[i]);
        EXPECT_EQ(rows[i].separator_after, i == 1 || i == 3 || i == 5 || i == 7);
    }
    const auto split = std::get<SplitNote>(rows[2].event);
    EXPECT_EQ(split.id, 1u);
    EXPECT_DOUBLE_EQ(split.time, 0.25);
    EXPECT_EQ(std::get<ReanalyzeRegion>(rows[9].event).id, 1u);
    EXPECT_TRUE(std::holds_alternative<CopySettings>(rows[6].event));
    EXPECT_TRUE(std::holds_alternative<PasteSettings>(rows[7].event));
}

TEST(CanvasContextMenu, TargetsAndEnabledRows) {
    const std::vector<NoteBlob> notes = notes_at({60.0f, 62.0f, 64.0f});
    const CanvasLabels labels;
    struct Case {
        std::string name;
        NoteSelection selection;
        std::size_t clicked;
        bool paste;
        std::vector<NoteId> targets;
        bool merge_enabled;
    };
    for (const Case& c : {Case{"an unselected note while others are selected", {1, 2}, 2, false, {3}, false},
                          Case{"a selected note takes the selection", {1, 2}, 0, true, {1, 2}, true},
                          Case{"nothing selected", {}, 1, false, {2}, true}}) {
        SCOPED_TRACE(c.name);
        const auto rows = canvas::note_menu_rows(notes, c.selection, labels, c.paste, notes[c.clicked], 1.0);
        for (const std::size_t i : {0u, 1u, 4u, 5u, 8u}) {
            EXPECT_EQ(ids_in(rows[i].event), c.targets) << rows[i].label;
        }
        EXPECT_EQ(rows[3].enabled, c.merge_enabled);
        if (c.merge_enabled) {
            const auto merge = std::get<MergeWithNext>(rows[3].event);
            EXPECT_EQ(merge.id, notes[c.clicked].id);
            EXPECT_EQ(merge.next, notes[c.clicked + 1].id);
        }
        EXPECT_EQ(rows[7].enabled, c.paste);
        for (const std::size_t i : {0u, 1u, 2u, 4u, 5u, 6u, 8u, 9u}) {
            EXPECT_TRUE(rows[i].enabled) << rows[i].label;
        }
    }
}

TEST(CanvasContextMenu, OctaveShiftsAreCommittedWithin24To96) {
    const std::vector<NoteBlob> notes = notes_at({90.0f, 30.0f, std::numeric_limits<float>::quiet_NaN(), 61.5f});
    const NoteSelection all = {1, 2, 3, 4};
    const auto rows = canvas::note_menu_rows(notes, all, CanvasLabels{}, false, notes[0], 0.0);
    const auto up = std::get<SetPitches>(rows[4].event);
    const auto down = std::get<SetPitches>(rows[5].event);
    EXPECT_TRUE(up.commit);
    EXPECT_TRUE(down.commit);
    const std::vector<float> raised = {96.0f, 42.0f, 72.0f, 73.5f};
    const std::vector<float> lowered = {78.0f, 24.0f, 48.0f, 49.5f};
    ASSERT_EQ(up.pitches.size(), 4u);
    ASSERT_EQ(down.pitches.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(up.pitches[i].pitch, raised[i]) << i;
        EXPECT_FLOAT_EQ(down.pitches[i].pitch, lowered[i]) << i;
    }
}

}  // namespace
}  // namespace kavri_pitch
