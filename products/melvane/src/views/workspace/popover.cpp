#include "views/workspace/popover.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "kavri/kit_context.hpp"

namespace app::views {

namespace {

constexpr float kPadding = 10.0f;
constexpr float kSpacing = 6.0f;

}  // namespace

bool show_button_popover(std::string_view id, const kavri::KitResponse& button, float min_width,
                         const std::function<void()>& body, float max_width) {
    const std::string name(id);
    const bool was_open = ImGui::IsPopupOpen(name.c_str());
    if (button.clicked && !was_open) {
        ImGui::OpenPopup(name.c_str());
        // A new popup is measured in its first frame and shown from the next.
        if (kavri::KitContext* context = kavri::current_kit_context()) context->request_repaint();
    }
    ImGui::SetNextWindowPos({button.rect.left, button.rect.bottom + 4.0f}, ImGuiCond_Appearing);
    ImGui::SetNextWindowSizeConstraints({min_width, 0.0f}, {std::max(max_width, min_width), 10000.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {kPadding, kPadding});
    const bool open = ImGui::BeginPopup(name.c_str());
    ImGui::PopStyleVar();
    if (!open) return false;
    if (button.clicked && was_open) {
        ImGui::CloseCurrentPopup();
    } else if (body) {
        // The popup's own spacing, not the page's.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {kSpacing, kSpacing});
        body();
        ImGui::PopStyleVar();
    }
    ImGui::EndPopup();
    return ImGui::IsPopupOpen(name.c_str());
}

void close_current_popover() { ImGui::CloseCurrentPopup(); }

}  // namespace app::views
