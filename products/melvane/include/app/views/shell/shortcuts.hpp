#pragma once
// The main window's keyboard shortcuts, handled first in every pass so that a
// key they consume reaches no widget. Ctrl is the command modifier.
//
// [UI thread, inside the main window's pass]

#include "app/state/app_action.hpp"
#include "app/state/view_context.hpp"
#include "app/state/view_state.hpp"
#include "kavri/kit_context.hpp"

namespace app::views {

// Does nothing while a text field takes the keyboard, a menu or other popup
// is open, or any dialog or the start screen is open. Otherwise tries the shortcut rows in their order: a
// matching key press is consumed; when the row's condition holds its effect
// happens and the dispatch ends, when it fails the row says whether the
// dispatch ends or goes on. At most one shortcut acts per pass. A consumed
// Space takes the keyboard focus away from the focused widget.
void handle_shortcuts(kavri::KitContext& context, const ViewContext& view, ViewState& state, AppActionList& actions);

// Selects the note `step` (+1 or -1) places from the selected note with the
// smallest id, kept within the clip's notes; from no selection (or one not in
// the clip) the first note for +1, the last for -1. Queues the note's
// reference tone. Nothing without notes.
void step_note_selection(const ViewContext& view, ViewState& state, AppActionList& actions, int step);

// Moves every selected note of the clip by `step` semitones, kept within
// 24..96, as one committed pitch edit, after the first moved note's
// reference tone. Nothing when no selected note is in the clip.
void nudge_selected_pitch(const ViewContext& view, const ViewState& state, AppActionList& actions, float step);

}  // namespace app::views
