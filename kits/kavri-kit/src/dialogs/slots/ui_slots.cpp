// The typed readers of the dialogs' and widgets' UI-memory entries, each on
// its owner's reader where the owner keeps its value type private.

#include "kavri/dialogs/ui_slots.hpp"

#include "kavri/components/search_field.hpp"
#include "kavri/dialogs/motion_effects.hpp"
#include "kavri/dialogs/state_records.hpp"
#include "kavri/kit_context.hpp"

namespace kavri {

std::optional<double> read_ui_entry(const KitContext& context, CopyTimeEntry entry) {
    return read_copy_feedback_start(context, entry.dialog);
}

std::optional<double> read_ui_entry(const KitContext& context, ShakeTimeEntry entry) {
    return read_shake_start(context, entry.dialog);
}

// The two levels say different things: an empty outer value means that nothing is stored for the
// dialog, an empty inner one that a record exists with no category chosen.
std::optional<std::optional<std::size_t>> read_ui_entry(const KitContext& context, ShortcutCategoryEntry entry) {
    if (const auto category = read_ui_state<ShortcutCategory>(context, shortcut_category_id(entry.dialog))) {
        // The index is returned as stored. It isn't checked against the number of groups, as
        // load_shortcut_filter does, so a caller must do that before indexing with it.
        return category->group;
    }
    return std::nullopt;
}

// Gives the query as typed, with any blanks around it. An empty string means a stored but empty
// query, unlike nullopt.
std::optional<std::string> read_ui_entry(const KitContext& context, ShortcutQueryEntry entry) {
    if (auto query = read_ui_state<ShortcutQuery>(context, shortcut_query_id(entry.dialog))) {
        return std::move(query->text);
    }
    return std::nullopt;
}

std::optional<MenuNavigation> read_ui_entry(const KitContext& context, MenuNavigationEntry entry) {
    return read_ui_state<MenuNavigation>(context, menu_navigation_id(entry.popup));
}

std::optional<KitId> read_ui_entry(const KitContext& context, MenuRootHeadingEntry entry) {
    // The heading is kept under a child id of the menu's navigation id, so both belong to the same
    // menu without sharing an entry. The string must match the one used when writing.
    return read_ui_state<KitId>(context, menu_navigation_id(entry.menu_state).with("root-heading"));
}

std::optional<std::vector<MenuEntry>> read_ui_entry(const KitContext& context, MenuCompletionEntry entry) {
    return read_ui_state<std::vector<MenuEntry>>(context, menu_bar_navigation_id(entry.bar).with("complete"));
}

std::optional<KitTheme> read_ui_entry(const KitContext& context, ScopedThemeEntry entry) {
    return read_kit_theme(context, entry.scope);
}

std::optional<bool> read_ui_entry(const KitContext& context, SearchFlagEntry entry) {
    return read_ime_composition(context, entry.input);
}

std::optional<bool> read_ui_entry(const KitContext& context, ScrimArmedEntry entry) {
    // Both the key string and the type bool must agree with the code that writes this entry.
    return read_ui_state<bool>(context, entry.modal.with("scrim-armed"));
}

std::optional<float> read_ui_entry(const KitContext& context, FooterHeightEntry entry) {
    // Footer heights are read through the same measure function as the height of the shortcut
    // list, told apart only by the id.
    return read_surface_measure(context, footer_height_id(entry.dialog));
}

}  // namespace kavri
