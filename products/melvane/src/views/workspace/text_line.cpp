/*
 * Lays out a line of text, reserves an item of its size at the cursor, then paints the laid-out
 * text into that spot.
 */
#include "views/workspace/text_line.hpp"

#include <imgui.h>

#include "kavri/painter.hpp"

namespace app::views {

kavri::Rect show_text_line(std::string_view text, kavri::TextFont font, kavri::Color color) {
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const kavri::LaidOutText laid = kavri::layout_plain_text(painter, text, font);
    // Read before Dummy, which moves the cursor past the item.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({laid.width, laid.height});
    kavri::paint_text_galley(painter, at.x, at.y, laid, color);
    return kavri::Rect{at.x, at.y, at.x + laid.width, at.y + laid.height};
}

}  // namespace app::views
