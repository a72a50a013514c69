#pragma once
// The editor shell: one frame of the whole editor window. Background, the
// title bar (brand, menu bar), the deck, the status bar at the bottom, the
// body between them (side panel, centre, studio rail by width), then the
// About dialog, the settings sheet, the save-voice dialog and the
// confirmations. The shell keeps no state: pane widths and open flags live
// in the view state.
//
// [editor-thread, inside a pass]

#include "kavri/kit_context.hpp"
#include "kavri/split_pane.hpp"
#include "sorvint/state/editor/editor_action.hpp"
#include "sorvint/state/editor/editor_view_state.hpp"
#include "sorvint/views/shell/shell_model.hpp"

namespace sorvint {

// "sorvint-left-split": the side panel at the left, 232 by default, at least
// 180, the other side at least 420.
kavri::SplitPaneSpec left_split_spec();
// "sorvint-right-split": the studio rail at the right, 236 by default, at
// least 190, the other side at least 320.
kavri::SplitPaneSpec right_split_spec();

// What the body holds at a width of `width` points: the left split from 760
// on, the right split inside it from 1020 on, else the centre alone.
enum class BodyPanes : std::uint8_t { CentreOnly, SidePanel, SidePanelAndRail };
BodyPanes body_panes_for(float width);

// Takes a press of Ctrl+Comma (Command+Comma) from the frame's input: the
// View menu's shortcut of "Settings…".
bool settings_shortcut_pressed(kavri::KitContext& kit);

// One frame of the shell over the display; the frame's actions in queue
// order, an equal action once.
EditorActionList show_editor_shell(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view);

}  // namespace sorvint
