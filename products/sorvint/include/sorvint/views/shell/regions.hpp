#pragma once
// The shell's regions that the rack, voices and deck views draw: each runs
// at the cursor of the region the shell (or the content body that holds it)
// gives it, and queues its actions.
//
// [editor-thread, inside a pass]

#include "kavri/kit_context.hpp"
#include "sorvint/state/editor/editor_action.hpp"
#include "sorvint/state/editor/editor_view_state.hpp"
#include "sorvint/views/shell/shell_model.hpp"

namespace sorvint {

// The strip under the title bar: voice picker, A/B and the meters.
void show_deck(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view, EditorActionList& actions);
// The voices browser's bank toolbar and its filtered lists.
void show_voices_toolbar(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view,
                         EditorActionList& actions);
void show_voices_lists(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view,
                       EditorActionList& actions);
// The side panel's modules rail.
void show_modules_rail(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view,
                       EditorActionList& actions);
// The centre's rack page.
void show_rack_page(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view, EditorActionList& actions);
// The save-voice dialog's form, inside its modal.
void show_save_voice_body(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view,
                          EditorActionList& actions);
// The replace and delete confirmations, while one is pending.
void show_confirm_dialogs(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view,
                          EditorActionList& actions);
// The studio rail's master level control under "Output".
void show_master_level_control(kavri::KitContext& kit, const ShellModel& model, const EditorViewState& view,
                               EditorActionList& actions);

}  // namespace sorvint
