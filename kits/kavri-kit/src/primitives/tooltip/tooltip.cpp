#include "kavri/tooltip.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "kavri/kit_context.hpp"

namespace kavri {

void show_tooltip_text(std::string_view text) {
    ImGui::SetTooltip("%.*s", static_cast<int>(text.size()), text.data());
    const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    KitContext* kit = current_kit_context();
    if (kit != nullptr && tooltip != nullptr && tooltip->Hidden) {
        kit->request_repaint();
    }
}

}  // namespace kavri
