/*
 * Tests the note menu at two levels. The first tests build the rows directly and check their
 * order, targets, enabled state and the event each one carries. The scripted tests then drive a
 * whole canvas with a synthetic pointer: right-click a note, find a row in the accessibility
 * nodes, click it, and compare the emitted events. Row positions are fixed, so the direct tests
 * refer to rows by index, and a new row in the middle shifts the indices throughout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "components/canvas/context_menu/context_menu.hpp"
#include "support/canvas_fixtures.hpp"
#include "support/editing_canvas.hpp"
#include "support/event_matchers.hpp"

namespace kavri_pitch {
namespace {

using testing::events_match;
using testing::hover;
using testing::notes_at;
using testing::release;
using testing::SyntheticPointer;

// The notes an event acts on, whichever of the four multi-note events it is. Other events give an
// empty list, which fails against the expected targets instead of throwing.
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
        // Separators follow each of the first four pairs, leaving the delete and reanalyze rows
        // together at the end.
        EXPECT_EQ(rows[i].separator_after, i == 1 || i == 3 || i == 5 || i == 7);
    }
    // std::get throws if the row carries another kind of event, so these lines check the type as
    // well as the contents. The time is the one passed in as the clicked position.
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
    // A click on a note outside the selection acts on that note alone; a click inside it acts on
    // the whole selection. Merging goes by the clicked note instead, so it is disabled for index
    // 2, the last note, which has no next one.
    for (const Case& c : {Case{"an unselected note while others are selected", {1, 2}, 2, false, {3}, false},
                          Case{"a selected note takes the selection", {1, 2}, 0, true, {1, 2}, true},
                          Case{"nothing selected", {}, 1, false, {2}, true}}) {
        SCOPED_TRACE(c.name);
        const auto rows = canvas::note_menu_rows(notes, c.selection, labels, c.paste, notes[c.clicked], 1.0);
        // Snap, reset, both octave shifts and delete: the rows that act on the targets rather than
        // on the clicked note.
        for (const std::size_t i : {0u, 1u, 4u, 5u, 8u}) {
            EXPECT_EQ(ids_in(rows[i].event), c.targets) << rows[i].label;
        }
        EXPECT_EQ(rows[3].enabled, c.merge_enabled);
        // The last note's case must skip this, since clicked + 1 would index past the end of the
        // notes.
        if (c.merge_enabled) {
            const auto merge = std::get<MergeWithNext>(rows[3].event);
            EXPECT_EQ(merge.id, notes[c.clicked].id);
            EXPECT_EQ(merge.next, notes[c.clicked + 1].id);
        }
        EXPECT_EQ(rows[7].enabled, c.paste);
        // All rows but merge and paste, the two whose state depends on the case.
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
    // 90 + 12 = 102 is held at 96, and 30 - 12 = 18 at 24. A NaN pitch is shifted as if it were
    // 60, giving 72 and 48. The 61.5 keeps its half semitone, so shifts do not round.
    const std::vector<float> raised = {96.0f, 42.0f, 72.0f, 73.5f};
    const std::vector<float> lowered = {78.0f, 24.0f, 48.0f, 49.5f};
    ASSERT_EQ(up.pitches.size(), 4u);
    ASSERT_EQ(down.pitches.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(up.pitches[i].pitch, raised[i]) << i;
        EXPECT_FLOAT_EQ(down.pitches[i].pitch, lowered[i]) << i;
    }
}


// Right-clicks on the canvas, then a click on a row of the open menu.
class CanvasContextMenuScripts : public testing::EditingCanvas {
protected:
    // Runs one frame with the current paste state and keeps the result in `last`. All pointer
    // steps of this fixture go through here, so that paste_available holds for the opening of the
    // menu as well as for the click.
    testing::CanvasFrame step_with(const SyntheticPointer& pointer) {
        CanvasInput in = input();
        in.paste_available = paste_available;
        last = driver.frame(in, pointer);
        return last;
    }

    // The open menu's row `label`, as the frame reported it.
    const kavri::AccessNode* menu_row(std::string_view label) {
        // Matches on the role as well as the label, so other nodes with the same text are passed
        // over. The pointer refers to the nodes of the latest frame; read it before stepping
        // again.
        for (const kavri::AccessNode& node : driver.context().kit().access_nodes()) {
            if (node.role == kavri::AccessRole::MenuItem && node.label == label) {
                return &node;
            }
        }
        return nullptr;
    }

    // Any menu item counts as an open menu, so no separate state has to be tracked.
    bool menu_open() {
        const auto& nodes = driver.context().kit().access_nodes();
        return std::any_of(nodes.begin(), nodes.end(),
                           [](const kavri::AccessNode& n) { return n.role == kavri::AccessRole::MenuItem; });
    }

    // Opens the menu on note `on` and clicks `row`; the events of the click's frames.
    CanvasEventList choose(NoteId on, std::string_view row) {
        const NoteBlob& n = note(on);
        // The middle of the note in time and at its own pitch, so the press lands on the blob.
        const kavri::Point p = at((n.start + n.end) / 2.0, n.pitch);
        step_with(hover(p));
        step_with({.position = p, .secondary = true});
        step_with(release(p));
        // The popup's first pass measures it, hidden; the second places it.
        step_with(hover(p));
        step_with(hover(p));
        const kavri::AccessNode* node = menu_row(row);
        EXPECT_NE(node, nullptr) << row;
        if (node == nullptr) {
            return {};
        }
        // The enabled state and the centre are copied out before the next step replaces the frame
        // that the node came from.
        row_enabled = node->enabled;
        const kavri::Point c{std::floor((node->rect.left + node->rect.right) / 2.0f),
                             std::floor((node->rect.top + node->rect.bottom) / 2.0f)};
        CanvasEventList events;
        // Hover, press and release each take a frame, and events from all three are gathered, so
        // the result does not depend on which of them triggers the row.
        for (const SyntheticPointer& f : {hover(c), testing::press(c), release(c)}) {
            const CanvasEventList got = step_with(f).output.events;
            events.insert(events.end(), got.begin(), got.end());
        }
        // One more frame lets the closed menu drop out of the reported nodes before the caller
        // asks menu_open(). Its events are not collected.
        step_with(hover(c));
        return events;
    }

    bool paste_available = false;
    bool row_enabled = false;  // the chosen row, as the menu showed it
};

TEST_F(CanvasContextMenuScripts, ARowChosenOnTheCanvasAppendsItsEventAndClosesTheMenu) {
    struct Case {
        std::string name;
        NoteSelection selection;
        NoteId on;
        bool paste;
        std::string row;
        CanvasEventList want;  // empty: a disabled row, nothing happens
    };
    // The expected pitches follow from the fixture's notes: 91 is note 3's 79 plus 12, and 62 and
    // 64 are 74 and 76 less 12. Note 2 is clicked in the octave-down case, yet note 1 moves too
    // because both are selected.
    const Case cases[] = {
        {"snap targets only the unselected note", {1, 2}, 3, false, "Snap to Scale", {SnapToScale{{3}}}},
        {"reset targets only the unselected note", {1, 2}, 3, false, "Reset Pitch Edit", {ResetPitchEdit{{3}}}},
        {"delete targets only the unselected note", {1, 2}, 3, false, "Delete Note", {DeleteNotes{{3}}}},
        {"octave up on the unselected note", {1, 2}, 3, false, "Shift +1 Octave",
         {SetPitches{{{3, 91.0f}}, true}}},
        {"octave down on a selected note moves the selection", {1, 2}, 2, false, "Shift \u22121 Octave",
         {SetPitches{{{1, 62.0f}, {2, 64.0f}}, true}}},
        {"merge on the last note is disabled", {}, 6, false, "Merge with Next Note", {}},
        {"merge with the next note", {}, 4, false, "Merge with Next Note", {MergeWithNext{4, 5}}},
        {"paste without copied settings is disabled", {}, 2, false, "Paste Note Settings", {}},
        {"paste with copied settings", {}, 2, true, "Paste Note Settings", {PasteSettings{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selection = c.selection;
        paste_available = c.paste;
        pause();
        const CanvasEventList got = choose(c.on, c.row);
        EXPECT_TRUE(events_match(got, c.want));
        // An empty `want` also stands for a disabled row, so the state the menu showed must agree
        // with whether an event came out.
        EXPECT_EQ(row_enabled, !c.want.empty());
        if (!c.want.empty()) {
            EXPECT_FALSE(menu_open()) << "a chosen row closes the menu";
        }
        // A click on a disabled row can leave the menu open. It has to be closed here, or the next
        // case would start with the old menu still up.
        if (menu_open()) {
            step_with({.position = kavri::Point{5.0f, 5.0f}, .primary = true});  // a press outside closes it
            step_with(release({5.0f, 5.0f}));
        }
    }
}

}  // namespace
}  // namespace kavri_pitch
