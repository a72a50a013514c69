#include "kavri/tooltip.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "kavri/color.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/theme.hpp"

namespace kavri {

TooltipPlace tooltip_place(const Rect& item, float width, float height, const Rect& display) {
    const float left = std::clamp(item.left, display.left, std::max(display.right - width, display.left));
    const float below = item.bottom + kTooltipGap;
    if (below + height <= display.bottom || item.top - kTooltipGap - height < display.top) {
        return {left, below};
    }
    return {left, item.top - kTooltipGap - height};
}

void show_tooltip_text(std::string_view text) {
    KitContext* kit = current_kit_context();
    const ImGuiIO& io = ImGui::GetIO();
    // The item the tooltip tells of: the last one, when the pointer is on it, else a point at the pointer.
    Rect item{io.MousePos.x, io.MousePos.y, io.MousePos.x + 1.0f, io.MousePos.y + 1.0f};
    if (ImGui::IsMouseHoveringRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), false)) {
        item = {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                ImGui::GetItemRectMax().y};
    }
    const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    const TooltipPlace at = tooltip_place(item, size.x + 2.0f * kTooltipPadding.x, size.y + 2.0f * kTooltipPadding.y,
                                          {0.0f, 0.0f, io.DisplaySize.x, io.DisplaySize.y});
    ImGui::SetNextWindowPos({at.x, at.y});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {kTooltipPadding.x, kTooltipPadding.y});
    ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, kTooltipRadius);
    ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 1.0f);
    if (kit != nullptr) {
        const ThemePalette palette = resolve_ui_theme(*kit);
        ImGui::PushStyleColor(ImGuiCol_PopupBg, to_imgui_color(palette.raised));
        ImGui::PushStyleColor(ImGuiCol_Border, to_imgui_color(palette.edge));
    }
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::EndTooltip();
    if (kit != nullptr) ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    if (kit != nullptr && tooltip != nullptr && tooltip->Hidden) {
        kit->request_repaint();
    }
}

}  // namespace kavri
