#pragma once
// One typed reader per entry the kit's dialogs and widgets keep in UI
// memory. Each entry is named by a small record holding the id it is kept
// under (derived as its owner derives it); read_ui_entry returns a copy of
// the value, or none when the entry is absent or holds another value type.
// The owners write the entries.
//
// [UI thread]

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kavri/kit_id.hpp"
#include "kavri/kit_theme.hpp"
#include "kavri/menu/menu_navigation.hpp"

namespace kavri {

class KitContext;

// dialog id + "dk-copy-t0": seconds of the input clock of the last copy.
struct CopyTimeEntry {
    KitId dialog;
};
// dialog id + "dk-shake": seconds of the last shake trigger.
struct ShakeTimeEntry {
    KitId dialog;
};
// dialog id + "dk-sc-cat": the chosen group index, when one is chosen.
struct ShortcutCategoryEntry {
    KitId dialog;
};
// dialog id + "dk-sc-query": the filter text.
struct ShortcutQueryEntry {
    KitId dialog;
};
// popup id + "kavri-menu-navigation": the open menu's keyboard state.
struct MenuNavigationEntry {
    KitId popup;
};
// menu state id + "kavri-menu-navigation" + "root-heading": the top-level button.
struct MenuRootHeadingEntry {
    KitId menu_state;
};
// bar id + "kavri-menu-bar-navigation" + "complete": the bar's menu list.
struct MenuCompletionEntry {
    KitId bar;
};
// The scope's id: the theme a scope carries.
struct ScopedThemeEntry {
    KitId scope;
};
// The search field's input id + "ime-composition": whether a composition runs.
struct SearchFlagEntry {
    KitId input;
};
// The modal's id + "scrim-armed": a press outside armed the dismissal.
struct ScrimArmedEntry {
    KitId modal;
};
// dialog id + "dk-footer-h": the footer height measured in an earlier pass.
struct FooterHeightEntry {
    KitId dialog;
};

std::optional<double> read_ui_entry(const KitContext& context, CopyTimeEntry entry);
std::optional<double> read_ui_entry(const KitContext& context, ShakeTimeEntry entry);
// The outer optional: whether the entry exists; the inner: whether a group is chosen.
std::optional<std::optional<std::size_t>> read_ui_entry(const KitContext& context, ShortcutCategoryEntry entry);
std::optional<std::string> read_ui_entry(const KitContext& context, ShortcutQueryEntry entry);
std::optional<MenuNavigation> read_ui_entry(const KitContext& context, MenuNavigationEntry entry);
std::optional<KitId> read_ui_entry(const KitContext& context, MenuRootHeadingEntry entry);
std::optional<std::vector<MenuEntry>> read_ui_entry(const KitContext& context, MenuCompletionEntry entry);
std::optional<KitTheme> read_ui_entry(const KitContext& context, ScopedThemeEntry entry);
std::optional<bool> read_ui_entry(const KitContext& context, SearchFlagEntry entry);
std::optional<bool> read_ui_entry(const KitContext& context, ScrimArmedEntry entry);
std::optional<float> read_ui_entry(const KitContext& context, FooterHeightEntry entry);

// The context theme under "kavri-theme" and the active language byte under
// "kavri.language.active" have their readers beside their owners:
// read_context_theme (kit_theme.hpp) and read_language_setting
// (i18n/language_choice.hpp).

}  // namespace kavri
