#pragma once
// Ids of the studio widgets: a caller's id source combined with the id of
// the enclosing UI (the top of ImGui's id stack), and the interaction ids of
// a kit id.
//
// [UI thread, inside a pass]

#include "kavri/kit_id.hpp"
#include "kavri/widget_interaction.hpp"

namespace kavri_studio::detail {

kavri::KitId ui_scoped_id(kavri::KitId source);

// ImGui's id folded from the kit id, so that both name the same widget.
inline kavri::detail::WidgetIds ids_of(kavri::KitId id) { return {id.imgui_id(), id}; }

}  // namespace kavri_studio::detail
