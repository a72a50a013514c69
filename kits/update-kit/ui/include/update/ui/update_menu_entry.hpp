#pragma once
// The updater's entry in the application's Help menu, drawn between the
// keyboard-shortcuts entry and the about entry.
//
// [UI thread]

namespace kavri {
class KitContext;
}

namespace update {

// One frame of the entry inside an open kit menu: nothing before the dialog's
// state exists; the dialog's title with icon 61 while a release is available
// or ready, else 93. A click opens the dialog and closes the menu. Returns
// whether it was clicked.
bool show_update_menu_entry(kavri::KitContext& context);

}  // namespace update
