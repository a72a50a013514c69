#pragma once
// The keyboard-shortcuts reference: the caller's groups of shortcuts in the
// kit's shortcuts sheet, with a text filter, one category chip per group,
// the rows with their keys as caps, and an empty state. Called every pass
// while open; the filter lives in UI memory under the dialog id
// ("dk-sc-query", "dk-sc-cat") and is forgotten when the dialog closes.
//
// [UI thread, inside a pass]

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavri/i18n/dialog_texts.hpp"
#include "kavri/icons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

struct ShortcutRow {
    std::string keys;  // alternatives separated by " / "
    std::string label;
};

struct ShortcutGroup {
    std::string title;
    std::vector<ShortcutRow> rows;
    IconId icon = kNoIcon;
};

struct ShortcutsDialogSpec {
    KitId id;
    std::vector<ShortcutGroup> groups;
    std::optional<std::string> title;     // absent: "Keyboard Shortcuts"
    std::optional<std::string> subtitle;  // absent: the kit's subtitle text
    float width = 520.0f;                 // finite: at least 240; otherwise 520
};

struct ShortcutFilter {
    std::string query;
    std::optional<std::size_t> category;  // a group index
};

struct FilteredShortcutRow {
    std::string keys;        // formatted for this platform
    std::string_view label;  // borrowed from the ShortcutsDialogSpec
};

struct FilteredShortcutGroup {
    std::vector<FilteredShortcutRow> rows;
    std::string_view title;  // borrowed from the ShortcutsDialogSpec
    IconId icon = kNoIcon;
    std::size_t source_index = 0;  // the group's position in the groups
};

struct ShortcutFilterResult {
    std::vector<FilteredShortcutGroup> groups;  // in the groups' order, none empty
};

// One pass of the dialog; true in the pass in which it closed (the filter
// is then removed), after which the caller stops calling.
bool show_shortcuts_dialog(KitContext& context, const ShortcutsDialogSpec& spec);

// The sheet body: search field, chips (more than one group), rule, then the
// list or the empty state. Stores the filter back every pass.
void show_shortcuts_body(KitContext& context, KitId dialog, std::span<const ShortcutGroup> groups,
                         const KitDialogTexts& texts);

// The stored filter; a category not below `group_count` reads as none.
ShortcutFilter load_shortcut_filter(const KitContext& context, KitId dialog, std::size_t group_count);
// Stores both filter entries of the dialog.
void store_shortcut_query(KitContext& context, KitId dialog, const ShortcutFilter& filter);

// The groups and rows the trimmed, lower-cased query keeps: every row of a
// group whose title contains it, else rows whose label, keys or formatted
// keys contain it; only the category's group when one is set.
ShortcutFilterResult filter_shortcut_groups(std::span<const ShortcutGroup> groups, std::string_view query,
                                            std::optional<std::size_t> category);

// The search field (at least 180 wide); true when the query changed or was cleared.
bool show_shortcut_search(KitId dialog, const KitDialogTexts& texts, std::string& query);

// One chip per group; a click selects its group or, when selected, none.
// True when the category changed.
bool show_shortcut_category_chips(std::span<const ShortcutGroup> groups, std::optional<std::size_t>& category);

// The kept groups with headers and rows; the key column in points.
void show_shortcut_rows(KitContext& context, std::span<const FilteredShortcutGroup> groups,
                        const ThemePalette& palette, KitId dialog, float key_column);

// The header row of a kept group: icon, title and the number of kept rows.
void show_shortcut_group_header(const FilteredShortcutGroup& group, Color icon_color, Color title_color);

// The key column for the list: clamp(max(width, 240) × 0.46, 156, 276),
// then at most max(widest chord, 80).
float shortcut_key_column(float available_width, float widest_chord);

// The message when nothing is kept, and "Clear" when the filter is not
// empty (it empties the query and the category).
void show_shortcut_empty_state(KitContext& context, std::string_view message, ShortcutFilter& filter,
                               const KitDialogTexts& texts);

}  // namespace kavri
