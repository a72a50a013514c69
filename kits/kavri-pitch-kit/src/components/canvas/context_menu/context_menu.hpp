#pragma once
// The menu a secondary click on a note opens: ten rows, each appending one
// event and closing the menu.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kavri/icons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/shapes.hpp"
#include "kavri_pitch/canvas_events.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "kavri_pitch/canvas_viewport.hpp"

namespace kavri_pitch::canvas {

struct NoteMenuArgs {
    kavri::KitContext& ui;
    kavri::KitId canvas;  // the menu's id derives from it
    kavri::Rect area;     // where the secondary click lands
    std::optional<kavri::Point> pointer;
    const ContextTarget& target;
    std::span<const NoteBlob> notes;
    const NoteSelection& selection;
    const CanvasLabels& labels;
    bool paste_available = false;
    CanvasEventList& events;
};

// One row of the menu with the event it appends when chosen.
struct NoteMenuRow {
    std::string_view label;
    kavri::IconId icon = kavri::kNoIcon;
    bool enabled = true;
    CanvasEvent event;
    bool separator_after = false;
};

// The ten rows for a secondary click on `clicked` at `time` seconds. Snap,
// reset, the octave shifts and delete act on the selection when `clicked` is
// selected, else on `clicked` alone.
std::vector<NoteMenuRow> note_menu_rows(std::span<const NoteBlob> notes, const NoteSelection& selection,
                                        const CanvasLabels& labels, bool paste_available, const NoteBlob& clicked,
                                        double time);

// Opens on the frame whose secondary click left a context target; true while shown.
bool show_note_context_menu(const NoteMenuArgs& args);

}  // namespace kavri_pitch::canvas
