#pragma once
// One row of a kit menu: icon or check mark, label, shortcut hint; 28 points
// high and as wide as the widest row of its menu (at least 232).
//
// [UI thread]

#include <optional>
#include <string>
#include <string_view>

#include "kavri/buttons.hpp"
#include "kavri/icons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"

namespace kavri {

struct MenuItem {
    std::string label;
    std::optional<Shortcut> shortcut;  // shown right-aligned
    bool enabled = true;
    bool checked = false;      // the check mark (icon 131) replaces `icon`
    bool destructive = false;  // label and icon in `danger`
    bool accent = false;       // label and icon orange, hover fill amber
    IconId icon = kNoIcon;     // 16 points at the left
};

// A row with the label copied and every other field at its default.
MenuItem new_text_label(std::string_view label);

// Draws the row in the current window; the response's click (pointer, or
// Enter/Space on the focused row) chooses it. A disabled item is drawn in a
// disabled scope.
KitResponse show_menu_item_row(KitContext& context, const MenuItem& item);
// show_menu_item_row, inside a disabled scope when `enabled` is false and the region is enabled.
KitResponse add_menu_item_enabled(KitContext& context, bool enabled, const MenuItem& item);
// add_menu_item_enabled with the item's own flag.
KitResponse add_menu_item(KitContext& context, const MenuItem& item);

// A row's desired width: label + shortcut + 64, at least 200 (non-finite parts count 0).
float menu_row_desired_width(float label_width, float shortcut_width);

}  // namespace kavri
