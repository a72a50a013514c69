#pragma once
// The four sheets of the kit's dialog family: each is show_sheet with its
// dialog's contents and the SheetSpec of this table.
//
//   instance    header                     width   Escape / outside   measure first
//   confirm     bare, closable             496     on unless locked   off
//   shortcuts   titled (icon 205, tone 1)  *       on / on            off
//   decision    bare, closable ("Close")   *       on / on            on
//   about       bare, closable ("Close")   *       on / on            off
//
// * sheet_instance_width. None has a maximum height or a shake.
//
// [UI thread]

#include <optional>
#include <string>
#include <utility>

#include "kavri/dialogs/sheet.hpp"

namespace kavri {

// The requested width when finite, at least 240; 520 otherwise.
float sheet_instance_width(float requested);

// The decision prompt's sheet; `locked` (an operation under way) turns off
// both dismissals.
SheetSpec confirm_sheet_spec(KitId dialog, std::string close_label, bool locked);
// The shortcuts reference; an absent title or subtitle takes the kit's
// dialog text ("Keyboard Shortcuts" and its subtitle) in the active language.
SheetSpec shortcuts_sheet_spec(const KitContext& context, KitId dialog, std::optional<std::string> title,
                               std::optional<std::string> subtitle, float width);
// The start-up dialog's sheet, measured before it is shown.
SheetSpec decision_sheet_spec(const KitContext& context, KitId dialog, float width);
// The about dialog's sheet.
SheetSpec about_sheet_spec(const KitContext& context, KitId dialog, float width);

template <class... Contents>
SheetOutcome show_sheet_confirm(KitContext& context, KitId dialog, std::string close_label, bool locked,
                                Contents&&... contents) {
    return show_sheet(confirm_sheet_spec(dialog, std::move(close_label), locked), context,
                      std::forward<Contents>(contents)...);
}
template <class... Contents>
SheetOutcome show_sheet_shortcuts(KitContext& context, KitId dialog, std::optional<std::string> title,
                                  std::optional<std::string> subtitle, float width, Contents&&... contents) {
    return show_sheet(shortcuts_sheet_spec(context, dialog, std::move(title), std::move(subtitle), width), context,
                      std::forward<Contents>(contents)...);
}
template <class... Contents>
SheetOutcome show_sheet_decision(KitContext& context, KitId dialog, float width, Contents&&... contents) {
    return show_sheet(decision_sheet_spec(context, dialog, width), context, std::forward<Contents>(contents)...);
}
template <class... Contents>
SheetOutcome show_sheet_about(KitContext& context, KitId dialog, float width, Contents&&... contents) {
    return show_sheet(about_sheet_spec(context, dialog, width), context, std::forward<Contents>(contents)...);
}

}  // namespace kavri
