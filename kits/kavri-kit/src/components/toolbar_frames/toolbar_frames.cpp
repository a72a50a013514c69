/*
 * Provides two containers for toolbar contents: a tinted, rounded group drawn through the shared
 * margin frame, and a panel that takes up exactly the size asked for, whatever its contents
 * measure. Both return the rectangle and run the contents callback within the call.
 */
#include "kavri/components/toolbar_frames.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "components/modal/surface_frame.hpp"

namespace kavri {

Rect fill_toolbar_group(Color surface, const std::function<void()>& contents) {
    return detail::show_margin_frame(std::nullopt, {2.0f, 2.0f, 2.0f, 2.0f}, surface, CornerRadius::same(7), contents);
}

Rect show_fixed_size_panel(float width, float height, const std::function<void()>& contents) {
    // Negative, NaN and infinite sizes all become 0.
    const float w = std::isfinite(width) ? std::max(width, 0.0f) : 0.0f;
    const float h = std::isfinite(height) ? std::max(height, 0.0f) : 0.0f;
    const detail::FrameMargins margins = w < 312.0f ? detail::FrameMargins{10.0f, 10.0f, 10.0f, 10.0f}
                                                    : detail::FrameMargins{12.0f, 12.0f, 10.0f, 10.0f};
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const Rect panel{at.x, at.y, at.x + w, at.y + h};
    // Removes vertical spacing inside the panel and, as it is popped only after the Dummy, below
    // it as well.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
    {
        const detail::ContentRightEdge edge(panel.right - margins.right);
        ImGui::PushClipRect({panel.left, panel.top}, {panel.right, panel.bottom}, true);
        ImGui::SetCursorScreenPos({panel.left + margins.left, panel.top + margins.top});
        ImGui::BeginGroup();
        if (contents) contents();
        ImGui::EndGroup();
        ImGui::PopClipRect();
    }
    // The contents have moved the cursor, so it returns to the origin and a Dummy of w × h claims
    // the space. Layout then advances by the panel's size even if the contents overflowed and were
    // clipped.
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy({w, h});
    ImGui::PopStyleVar();
    return panel;
}

}  // namespace kavri
