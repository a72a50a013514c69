#pragma once
// Exact vertical gaps in ImGui layouts, whose item spacing would otherwise
// be added to every gap.

#include <imgui.h>

namespace kavri::detail {

// Puts the cursor `points` below the bottom of the last item, at the start of the line.
inline void space_below_last_item(float points) {
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, ImGui::GetItemRectMax().y + points});
}

}  // namespace kavri::detail
