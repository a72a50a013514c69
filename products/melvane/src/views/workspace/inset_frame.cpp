/*
 * Draws strips across the free width of the current window. The fill is painted straight into the
 * parent, the content runs in a child without a background placed over it, and a dummy item then
 * claims the strip so that layout goes on below.
 */
#include "views/workspace/inset_frame.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "kavri/painter.hpp"

namespace app::views {

kavri::Rect show_inset_frame(std::string_view id, Margins margins, float content_height,
                             std::optional<kavri::Color> fill, const std::function<void(const kavri::Rect&)>& content) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
    const float height = margins.top + content_height + margins.bottom;
    const kavri::Rect band{at.x, at.y, at.x + width, at.y + height};
    if (fill) kavri::Painter::for_current_window().fill_rect(band, kavri::CornerRadius::same(0), *fill);
    // Side margins wider than the band give a zero width, not a negative one: with a width of 20,
    // left 15 and right 10, both edges lie at 15.
    const kavri::Rect inner{band.left + margins.left, band.top + margins.top,
                            std::max(band.right - margins.right, band.left + margins.left),
                            band.top + margins.top + content_height};
    ImGui::SetCursorScreenPos({inner.left, inner.top});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    const std::string name(id);
    // ImGui reads a child size of 0 as "use the remaining room", hence the minimum of 1.
    if (ImGui::BeginChild(
            name.c_str(), {std::max(inner.width(), 1.0f), std::max(content_height, 1.0f)}, false,
            ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground)) {
        if (content) content(inner);
    }
    // EndChild is due even when BeginChild returns false.
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy({width, height});
    return band;
}

void show_divider_line(kavri::Color color) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
    kavri::Painter::for_current_window().fill_rect({at.x, at.y, at.x + width, at.y + 1.0f},
                                                   kavri::CornerRadius::same(0), color);
    ImGui::Dummy({width, 1.0f});
}

}  // namespace app::views
