/*
 * Adds the update entry to a menu and opens the update dialog when it is clicked. The entry shares
 * the dialog's state, so it appears only after show_update_dialog has run once in the context. A
 * click just sets the open flag, and the next show_update_dialog call draws the sheet.
 */
#include "update/ui/update_menu_entry.hpp"

#include <imgui.h>

#include "kavri/menu/menu_item.hpp"
#include "update/ui/dialog_texts.hpp"
#include "update/ui/update_dialog.hpp"

namespace update {

std::optional<kavri::MenuItem> update_menu_item(const kavri::KitContext& context) {
    const std::shared_ptr<UpdateDialogState> state = find_update_state(context);
    if (!state) return std::nullopt;
    bool release_waiting = false;
    {
        const std::scoped_lock lock(state->mutex);
        // A release that can be downloaded or installed changes the icon.
        release_waiting = std::holds_alternative<phase::Available>(state->phase) ||
                          std::holds_alternative<phase::Ready>(state->phase);
    }
    kavri::MenuItem item = kavri::new_text_label(update_dialog_texts(context).title);
    item.icon = release_waiting ? 61 : 93;
    return item;
}

bool show_update_menu_entry(kavri::KitContext& context) {
    const std::optional<kavri::MenuItem> item = update_menu_item(context);
    if (!item) return false;
    if (!kavri::add_menu_item(context, *item).clicked) return false;
    // Not null, since the item above exists only when the state does.
    const std::shared_ptr<UpdateDialogState> state = find_update_state(context);
    {
        const std::scoped_lock lock(state->mutex);
        state->open = true;
    }
    ImGui::CloseCurrentPopup();
    return true;
}

}  // namespace update
