/*
 * Gathers five colours of the current ImGui style into one value; they are passed by position, so
 * their order must match the fields.
 */
#include "kavri/hosted/window_style_colours.hpp"

#include <imgui.h>

#include "kavri/kit_style.hpp"

namespace kavri {

WindowStyleColours read_window_style_colours() {
    const ImGuiStyle& style = ImGui::GetStyle();
    return {style_color(style, ImGuiCol_MenuBarBg), style_color(style, ImGuiCol_Text),
            style_color(style, ImGuiCol_TextDisabled), style_color(style, ImGuiCol_Separator),
            style_color(style, ImGuiCol_ButtonHovered)};
}

}  // namespace kavri
