#include "views/workspace/popover.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

namespace app::views {

bool show_button_popover(std::string_view id, const kavri::KitResponse& button, float min_width,
                         const std::function<void()>& body, float max_width) {
    const std::string name(id);
    const bool was_open = ImGui::IsPopupOpen(name.c_str());
    if (button.clicked && !was_open) ImGui::OpenPopup(name.c_str());
    ImGui::SetNextWindowPos({button.rect.left, button.rect.bottom + 4.0f}, ImGuiCond_Appearing);
    ImGui::SetNextWindowSizeConstraints({min_width, 0.0f}, {std::max(max_width, min_width), 10000.0f});
    if (!ImGui::BeginPopup(name.c_str())) return false;
    if (button.clicked && was_open) {
        ImGui::CloseCurrentPopup();
    } else if (body) {
        body();
    }
    ImGui::EndPopup();
    return ImGui::IsPopupOpen(name.c_str());
}

void close_current_popover() { ImGui::CloseCurrentPopup(); }

}  // namespace app::views
