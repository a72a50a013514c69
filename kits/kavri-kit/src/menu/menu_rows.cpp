#include "kavri/menu/menu_rows.hpp"

namespace kavri {

// The row itself closes the menu chain when it is clicked (show_menu_item_row).
bool show_menu_row_chosen(KitContext& context, const MenuItem& item) { return add_menu_item(context, item).clicked; }

bool add_menu_toggle_item(KitContext& context, std::string_view label, IconId icon, bool& flag) {
    MenuItem item = new_text_label(label);
    item.icon = icon;
    item.checked = flag;
    if (!show_menu_row_chosen(context, item)) {
        return false;
    }
    flag = !flag;
    return true;
}

}  // namespace kavri
