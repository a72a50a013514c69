/*
 * Small buttons for dialogs: an icon button that can be left out, and a text button whose style
 * follows the action kind. Both return whether they were clicked in this pass.
 */
#include "kavri/components/dialog_buttons.hpp"

#include <cmath>

#include "kavri/buttons.hpp"

namespace kavri {

bool add_dialog_icon_button(bool shown, std::string_view tooltip) {
    if (!shown) {
        return false;
    }
    IconButtonSpec spec;
    spec.label = tooltip;
    spec.icon = 76;
    spec.kind = ButtonKind::Ghost;
    spec.size = IconButtonSize::Small;
    return draw_icon_button(spec).clicked;
}

bool add_dialog_button(std::string_view label, std::uint8_t action_kind, float width) {
    // Kind 4 gets the danger style; other values fall back to the secondary one.
    ButtonSpec spec = action_kind == 4 ? danger_button(label) : secondary_button(label);
    spec.size = ButtonSize::Small;
    // A width that is zero, negative or not finite sets no minimum.
    spec.min_width = std::isfinite(width) && width > 0.0f ? width : 0.0f;
    return show_text_button(spec).clicked;
}

}  // namespace kavri
