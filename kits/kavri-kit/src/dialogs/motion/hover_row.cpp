/*
 * Makes a rect at the cursor interactive and hands back its response and hover progress.
 */
#include "dialogs/motion/hover_row.hpp"

#include "kavri/dialogs/dialog_motion.hpp"

namespace kavri::detail {

HoverRow interact_hover_row(KitContext& kit, KitId id, float width, float height, AccessRole role, std::string label,
                            std::string value) {
    HoverRow out;
    out.interaction = interact(kit, {id.imgui_id(), id}, width, height, ButtonSense::ClickAndFocus);
    const KitResponse& r = out.interaction.response;
    kit.report_access_node({id, role, std::move(label), std::move(value), false, r.enabled, r.rect});
    if (r.hovered) {
        kit.set_cursor_role(CursorRole::PointingHand);
    }
    // Keyboard focus drives the same progress as the pointer, so a focused row is highlighted too,
    // while the cursor shape follows the pointer alone.
    out.hover = dialog_hover_progress(kit, id, r.hovered || r.focused);
    return out;
}

}  // namespace kavri::detail
