#pragma once
// The interaction the dialogs' tiles and rows share: click and keyboard
// focus over a rect at the cursor, an accessibility node, the pointing hand
// while hovered and the "dk-hover" progress driven by hover or focus.

#include <string>

#include "kavri/accessibility.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri::detail {

struct HoverRow {
    Interaction interaction;
    float hover = 0.0f;  // 0..1
};

HoverRow interact_hover_row(KitContext& kit, KitId id, float width, float height, AccessRole role, std::string label,
                            std::string value);

}  // namespace kavri::detail
