#pragma once
// The row functions a caller fills its menus with: an action row that queues
// the caller's action when chosen, a toggle row over a flag, a choice row
// over a setting, and the prepared row that reports whether it was chosen.
// A row is chosen by a primary click or by Enter/Space while it has the
// focus; choosing it closes the open menu chain. The queue is the caller's
// own container of its own action type: the kit never names it.
//
// [UI thread, inside an open menu]

#include <string_view>
#include <utility>

#include "kavri/icons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/menu/menu_item.hpp"

namespace kavri {

// Shows `item` (add_menu_item); true when it was chosen.
bool show_menu_row_chosen(KitContext& context, const MenuItem& item);

// A row with `label` and `icon`, `enabled` as given; when chosen, `action`
// is appended to `queue`, otherwise it is dropped. Returns whether it was chosen.
template <class Queue>
bool add_menu_action_item(KitContext& context, std::string_view label, IconId icon, bool enabled,
                          typename Queue::value_type action, Queue& queue) {
    MenuItem item = new_text_label(label);
    item.enabled = enabled;
    item.icon = icon;
    if (!show_menu_row_chosen(context, item)) {
        return false;
    }
    queue.push_back(std::move(action));
    return true;
}

// A row checked while `flag` is set; choosing it inverts `flag`. Returns whether it was chosen.
bool add_menu_toggle_item(KitContext& context, std::string_view label, IconId icon, bool& flag);

// One value of a setting: checked while `setting` equals `value`; choosing it
// stores `value` into `setting` at once and appends `action` (which carries
// the value) to `queue`. Returns whether it was chosen.
template <class Value, class Queue>
bool add_menu_choice_item(KitContext& context, std::string_view label, IconId icon, Value& setting, Value value,
                          typename Queue::value_type action, Queue& queue) {
    MenuItem item = new_text_label(label);
    item.icon = icon;
    item.checked = setting == value;
    if (!show_menu_row_chosen(context, item)) {
        return false;
    }
    setting = std::move(value);
    queue.push_back(std::move(action));
    return true;
}

}  // namespace kavri
