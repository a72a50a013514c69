// The note context menu.
#include "components/canvas/context_menu/context_menu.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "components/canvas/pointer.hpp"
#include "kavri/menu/menu.hpp"
#include "kavri/menu/menu_item.hpp"

namespace kavri_pitch::canvas {

namespace {

// Turns a secondary click on a note into edit events. note_menu_rows builds plain rows, each
// carrying a finished event for the clicked note or its targets, and show_rows draws them and
// appends the event of the chosen row to args.events. show_note_context_menu hands the canvas area
// to the kit as the menu's target and finds the clicked note by id on each call. The rows are
// rebuilt on each call that shows the menu, so an event holds the notes, selection and paste state
// of the frame it is chosen in.
std::vector<NoteId> ids_of(const std::vector<const NoteBlob*>& notes) {
    std::vector<NoteId> ids;
    ids.reserve(notes.size());
    for (const NoteBlob* note : notes) {
        ids.push_back(note->id);
    }
    return ids;
}

// Every target moved by `semitones` within 24..96; a pitch that is not finite reads as 60.
SetPitches shifted(const std::vector<const NoteBlob*>& notes, float semitones) {
    SetPitches event{{}, true};
    for (const NoteBlob* note : notes) {
        // std::clamp passes NaN through, so the pitch has to be made finite before the shift. Each
        // note is clamped on its own: 90 raised by 12 stops at 96 while 60 reaches 72, so the
        // interval between targets can shrink at the range's ends.
        const float pitch = std::isfinite(note->pitch) ? note->pitch : 60.0f;
        event.pitches.push_back({note->id, std::clamp(pitch + semitones, static_cast<float>(kPitchLow),
                                                      static_cast<float>(kPitchHigh))});
    }
    return event;
}

void show_rows(const NoteMenuArgs& args, const NoteBlob& clicked) {
    const std::vector<NoteMenuRow> rows = note_menu_rows(args.notes, args.selection, args.labels,
                                                         args.paste_available, clicked, args.target.time);
    for (const NoteMenuRow& row : rows) {
        kavri::MenuItem item = kavri::new_text_label(row.label);
        item.icon = row.icon;
        item.enabled = row.enabled;
        // Testing row.enabled here keeps a disabled row from appending its event, whatever the kit
        // reports as clicked.
        if (kavri::add_menu_item(args.ui, item).clicked && row.enabled) {
            args.events.push_back(row.event);
            ImGui::CloseCurrentPopup();
        }
        if (row.separator_after) {
            ImGui::Separator();
        }
    }
}

}  // namespace

std::vector<NoteMenuRow> note_menu_rows(std::span<const NoteBlob> notes, const NoteSelection& selection,
                                        const CanvasLabels& labels, bool paste_available, const NoteBlob& clicked,
                                        double time) {
    const std::vector<const NoteBlob*> targets = target_notes(notes, selection, clicked);
    const auto at = std::find_if(notes.begin(), notes.end(), [&](const NoteBlob& n) { return n.id == clicked.id; });
    // The next note is the neighbour in list order, so merging relies on how the caller orders the
    // notes. For the last note the id falls back to 0, which is never sent because the same flag
    // disables the row.
    const bool has_next = at != notes.end() && at + 1 != notes.end();
    const NoteId next = has_next ? (at + 1)->id : 0;
    return {
        {labels.snap_to_scale, 217, true, SnapToScale{ids_of(targets)}, false},
        {labels.reset_pitch_edit, 93, true, ResetPitchEdit{ids_of(targets)}, true},
        {labels.split_note, 83, true, SplitNote{clicked.id, time}, false},
        {labels.merge_with_next, 71, has_next, MergeWithNext{clicked.id, next}, true},
        {labels.octave_up, 11, true, shifted(targets, 12.0f), false},
        {labels.octave_down, 12, true, shifted(targets, -12.0f), true},
        {labels.copy_settings, 79, true, CopySettings{}, false},
        {labels.paste_settings, 68, paste_available, PasteSettings{}, true},
        {labels.delete_note, 81, true, DeleteNotes{ids_of(targets)}, false},
        {labels.reanalyze_region, 1, true, ReanalyzeRegion{clicked.id}, false},
    };
}

bool show_note_context_menu(const NoteMenuArgs& args) {
    kavri::KitResponse target;
    target.id = args.canvas.with("note-menu");
    target.rect = args.area;
    target.hovered = args.target.open && args.pointer.has_value();
    target.pointer = args.pointer;
    const auto clicked = std::find_if(args.notes.begin(), args.notes.end(),
                                      [&](const NoteBlob& n) { return n.id == args.target.note; });
    return kavri::show_context_menu(target, [&] {
        if (clicked != args.notes.end()) {
            show_rows(args, *clicked);
        } else {
            // The note can disappear from the list while its menu is open. Closing has to happen
            // inside this callback, where the popup is the current one.
            ImGui::CloseCurrentPopup();
        }
    });
}

}  // namespace kavri_pitch::canvas
