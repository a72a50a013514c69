#pragma once
// One option row's allocation, shared by the select's rows.

#include "kavri/widget_interaction.hpp"

namespace kavri::detail {

// Reserves `width` × `height` at the cursor sensing clicks and focus; a
// disabled option is placed in a disabled scope, so it cannot be chosen.
Interaction show_select_option_slot(KitContext& context, const WidgetIds& ids, float width, float height,
                                    bool enabled);

}  // namespace kavri::detail
