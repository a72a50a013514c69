#pragma once
// The updater's entry in the application's Help menu, drawn between the
// keyboard-shortcuts entry and the about entry.
//
// [UI thread]

#include <optional>

#include "kavri/menu/menu_item.hpp"

namespace kavri {
class KitContext;
}

namespace update {

// The entry's row: none before the dialog's state exists; the dialog's
// title with icon 61 while a release is available or ready, else 93.
std::optional<kavri::MenuItem> update_menu_item(const kavri::KitContext& context);

// One frame of the entry inside an open kit menu: nothing before the dialog's
// state exists; the dialog's title with icon 61 while a release is available
// or ready, else 93. A click opens the dialog and closes the menu. Returns
// whether it was clicked.
bool show_update_menu_entry(kavri::KitContext& context);

}  // namespace update
