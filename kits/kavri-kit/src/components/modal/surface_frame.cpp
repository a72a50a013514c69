#include "surface_frame.hpp"

#include <imgui.h>

#include <algorithm>

#include "kavri/painter.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri::detail {

Rect show_margin_frame(float width, const FrameMargins& margins, Color fill, CornerRadius radius,
                       const std::function<void()>& contents) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Its own splitter, so that frames nest: the fill goes to channel 0 once the contents' height is known.
    ImDrawListSplitter layers;
    layers.Split(list, 2);
    layers.SetCurrentChannel(list, 1);
    ImGui::BeginGroup();
    ImGui::SetCursorScreenPos({origin.x + margins.left, origin.y + margins.top});
    ImGui::BeginGroup();
    contents();
    ImGui::EndGroup();
    const float inner_bottom = ImGui::GetItemRectMax().y;
    const Rect frame{origin.x, origin.y, origin.x + std::max(width, 0.0f),
                     std::max(inner_bottom, origin.y + margins.top) + margins.bottom};
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy({frame.width(), frame.height()});
    ImGui::EndGroup();
    layers.SetCurrentChannel(list, 0);
    if (fill.a != 0) {
        Painter::for_current_window().fill_rect(frame, radius, faded(fill));
    }
    layers.Merge(list);
    return frame;
}

void show_divider_strip(float width, Color color) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({std::max(width, 1.0f), 1.0f});
    // The strip itself, filled: a 1-point line through its middle without ImGui's half-pixel shift.
    Painter::for_current_window().fill_rect({at.x, at.y, at.x + width, at.y + 1.0f}, {}, faded(color));
}

}  // namespace kavri::detail
