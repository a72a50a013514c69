#pragma once
// The caption of the start-up recent files ("RECENT"): 10.5-point emphasis
// text centred in a 24-point line at the cursor.

#include <imgui.h>

#include <string_view>

#include "kavri/color.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/widget_interaction.hpp"

namespace kavri::detail {

inline void show_recent_caption(std::string_view text, Color color) {
    const Painter painter = Painter::for_current_window();
    const LaidOutText caption = layout_plain_text(painter, text, {FontFamily::Emphasis, 10.5f});
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({caption.width, 24.0f});
    paint_text_galley(painter, at.x, at.y + (24.0f - caption.height) / 2.0f, caption, faded(color));
}

}  // namespace kavri::detail
