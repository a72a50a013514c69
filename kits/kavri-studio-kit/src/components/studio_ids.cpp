/*
 * Scopes a caller's id by the innermost ImGui id, or by the window's own when the stack is empty.
 */
#include "studio_ids.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace kavri_studio::detail {

kavri::KitId ui_scoped_id(kavri::KitId source) {
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    const std::uint64_t scope = window->IDStack.empty() ? window->ID : window->IDStack.back();
    return kavri::KitId::of("kavri-widget").with(scope).with(source.value());
}

}  // namespace kavri_studio::detail
