// Regions whose views are not built yet draw nothing; each goes when its
// view defines it.

#include "sorvint/views/shell/regions.hpp"

namespace sorvint {

void show_deck(kavri::KitContext&, const ShellModel&, EditorViewState&, EditorActionList&) {}
void show_voices_toolbar(kavri::KitContext&, const ShellModel&, EditorViewState&, EditorActionList&) {}
void show_voices_lists(kavri::KitContext&, const ShellModel&, EditorViewState&, EditorActionList&) {}
void show_save_voice_body(kavri::KitContext&, const ShellModel&, EditorViewState&, EditorActionList&) {}
void show_confirm_dialogs(kavri::KitContext&, const ShellModel&, EditorViewState&, EditorActionList&) {}

}  // namespace sorvint
