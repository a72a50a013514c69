/*
 * Builds the default light and dark looks and moves colours between the kit's Color type and
 * ImGui's float colours. default_theme_style passes one dark flag to both the ImGui half and
 * default_kit_style, so the two halves match. The shadow tint and the selection colour are picked
 * per mode first, then reused for the popup shadow and the text cursor.
 */
#include "kavri/kit_style.hpp"

#include <cmath>
#include <cstring>

namespace kavri {

KitStyle default_kit_style(bool dark) {
    KitStyle s;
    s.dark = dark;
    if (dark) {
        s.faint_background = Color{5, 5, 5, 5};
        s.link = Color::rgb(0x5A9CFF);
        s.selection_stroke = {1.0f, Color::rgb(0xC0DEFF)};
        s.error = Color::rgb(0xFF3A3A);
        s.warning = Color::rgb(0xFFD700);
        s.window_shadow = {0, 20, 15, 0, Color{0, 0, 0, 96}};
    } else {
        s.faint_background = Color{5, 5, 5, 5};
        s.link = Color::rgb(0x009BFF);
        s.selection_stroke = {1.0f, Color::rgb(0x00537D)};
        s.error = Color::rgb(0xFF0000);
        s.warning = Color::rgb(0xFF6400);
        s.window_shadow = {0, 20, 15, 0, Color{0, 0, 0, 25}};
    }
    s.popup_shadow = {6, 10, 8, 0, s.window_shadow.color};
    s.text_cursor = {2.0f, s.selection_stroke.color};
    s.scroll_animation = ScrollAnimation{};
    return s;
}

ThemeStyle default_theme_style(bool dark) {
    ThemeStyle s{ImGuiStyle(), default_kit_style(dark)};
    if (dark) {
        ImGui::StyleColorsDark(&s.imgui);
    } else {
        ImGui::StyleColorsLight(&s.imgui);
    }
    return s;
}

bool same_imgui_style(const ImGuiStyle& a, const ImGuiStyle& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

Color style_color(const ImGuiStyle& style, ImGuiCol_ index) {
    const ImVec4& c = style.Colors[index];
    return from_imgui_float_color(c.x, c.y, c.z, c.w);
}

void set_style_color(ImGuiStyle& style, ImGuiCol_ index, Color color) {
    // ImGui blends with straight alpha, so the premultiplied channels are divided out before
    // scaling to 0..1; otherwise translucent colours would come out too dark.
    const Color s = unmultiplied(color);
    style.Colors[index] = ImVec4(s.r / 255.0f, s.g / 255.0f, s.b / 255.0f, s.a / 255.0f);
}

}  // namespace kavri
