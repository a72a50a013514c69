#include "views/workspace/popover.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "kavri/kit_context.hpp"

namespace app::views {

namespace {

constexpr float kPadding = 10.0f;
constexpr float kSpacing = 6.0f;
constexpr float kMargin = 8.0f;      // kept free under a popup
constexpr float kMinHeight = 96.0f;  // a popup near the bottom still shows a few rows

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
    // Under the button and no taller than the window below it: a longer body
    // scrolls instead of the popup moving up over the button.
    const float top = button.rect.bottom + 4.0f;
    const float below = std::max(ImGui::GetIO().DisplaySize.y - top - kMargin, kMinHeight);
    ImGui::SetNextWindowPos({button.rect.left, top}, ImGuiCond_Appearing);
    ImGui::SetNextWindowSizeConstraints({min_width, 0.0f}, {std::max(max_width, min_width), below});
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
