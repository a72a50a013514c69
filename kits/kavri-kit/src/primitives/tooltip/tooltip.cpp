/*
 * Shows a text tooltip near the item under the pointer without covering that item or a window in
 * front of it. show_tooltip_text measures the text, gathers the rectangles of the windows in front
 * and asks for a clear place; when there is none, no tooltip is drawn. The placing functions work
 * on plain rectangles, while the rest reads the current ImGui context and so must run inside a
 * window, right after the item.
 */
#include "kavri/tooltip.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <vector>

#include "kavri/color.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/theme.hpp"

namespace kavri {

TooltipPlace tooltip_place(const Rect& item, float width, float height, const Rect& display) {
    // The inner max keeps the upper bound from falling under the lower one, which std::clamp does
    // not allow. On a display from 0 to 800, a tooltip 200 wide for an item at 700 starts at 600;
    // one 900 wide starts at 0 and runs over the right edge.
    const float left = std::clamp(item.left, display.left, std::max(display.right - width, display.left));
    const float below = item.bottom + kTooltipGap;
    // Below is taken when it fits, and also when above would not fit either, so the result may
    // pass the bottom of the display.
    if (below + height <= display.bottom || item.top - kTooltipGap - height < display.top) {
        return {left, below};
    }
    return {left, item.top - kTooltipGap - height};
}

namespace {

bool overlaps(const Rect& a, const Rect& b) {
    // Strict comparisons: rectangles that only share an edge do not overlap.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool inside(const Rect& r, const Rect& display) {
    return r.left >= display.left && r.top >= display.top && r.right <= display.right && r.bottom <= display.bottom;
}

// The windows drawn in front of the current one's root: open popups,
// popovers and menus, as they were last pass where this one has not drawn
// them yet. Tooltips and child windows do not count.
std::vector<Rect> windows_in_front() {
    const ImGuiContext& g = *GImGui;
    const ImGuiWindow* root = ImGui::GetCurrentWindow()->RootWindow;
    std::vector<Rect> out;
    bool behind = true;
    for (const ImGuiWindow* w : g.Windows) {
        // ImGui keeps its windows from back to front, so everything up to the root is passed over.
        if (w == root) {
            behind = false;
            continue;
        }
        if (behind || (w->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip)) != 0) continue;
        if (!(w->Active || w->WasActive) || w->Hidden) continue;
        out.push_back({w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y});
    }
    return out;
}

}  // namespace

std::optional<TooltipPlace> tooltip_place_clear_of(const Rect& item, float width, float height, const Rect& display,
                                                   std::span<const Rect> obstacles) {
    const auto clear = [&](TooltipPlace at, bool on_display) {
        const Rect r{at.x, at.y, at.x + width, at.y + height};
        if (on_display && !inside(r, display)) return false;
        if (overlaps(r, item)) return false;
        return std::none_of(obstacles.begin(), obstacles.end(), [&](const Rect& o) { return overlaps(r, o); });
    };
    const TooltipPlace first = tooltip_place(item, width, height, display);
    // The first choice may hang over the display's edge, as tooltip_place allows; the others count
    // only when they lie wholly on it.
    if (clear(first, false)) return first;
    const float left = std::clamp(item.left, display.left, std::max(display.right - width, display.left));
    const float top = std::clamp(item.top, display.top, std::max(display.bottom - height, display.top));
    // Tried in order: the opposite side vertically, then right, then left. A first place under the
    // item has its y past item.top, so its opposite is above.
    const TooltipPlace others[] = {
        {left, first.y > item.top ? item.top - kTooltipGap - height : item.bottom + kTooltipGap},
        {item.right + kTooltipGap, top},
        {item.left - kTooltipGap - width, top},
    };
    for (const TooltipPlace& at : others) {
        if (clear(at, true)) return at;
    }
    return std::nullopt;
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
    const std::vector<Rect> in_front = windows_in_front();
    const std::optional<TooltipPlace> at =
        tooltip_place_clear_of(item, size.x + 2.0f * kTooltipPadding.x, size.y + 2.0f * kTooltipPadding.y,
                               {0.0f, 0.0f, io.DisplaySize.x, io.DisplaySize.y}, in_front);
    if (!at) return;
    // The position goes to the next window begun, so no other window may begin before
    // BeginTooltip.
    ImGui::SetNextWindowPos({at->x, at->y});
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
    // The pops must match the pushes: two colours only with a kit, three style variables in either
    // case.
    if (kit != nullptr) ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    // ImGui keeps a new auto-sized window hidden while it measures it. Another frame is asked for,
    // or the text could wait for the next input to appear.
    const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    if (kit != nullptr && tooltip != nullptr && tooltip->Hidden) {
        kit->request_repaint();
    }
}

}  // namespace kavri
