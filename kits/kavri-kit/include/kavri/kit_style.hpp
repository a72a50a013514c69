#pragma once
// The style the kit installs: ImGui's own style plus KitStyle, the settings
// ImGui has no field for. Together they are the "toolkit style" the theme
// operations read and write.
//
// ImGui field map (what apply_theme_to_style writes, derive_theme_palette reads):
//   WindowBg                          panel fill (palette window)
//   PopupBg, ChildBg, FrameBg         window fill, text-input background (raised)
//   Text / TextDisabled               text / weak text override (alpha 0: not set)
//   Separator                         non-interactive border (edge)
//   Border                            window border (edge)
//   Header, HeaderHovered, HeaderActive  selection fill (accent)
//   Button / ButtonHovered / ButtonActive  inactive, hovered, active button fills
//   FrameBgHovered / FrameBgActive    hovered and active widget fills
//   SliderGrab*, CheckMark, TextSelectedBg  accent family
//   WindowRounding, PopupRounding     window and menu corner radius
//   FrameRounding                     hovered and active widget radius
//   ItemSpacing, FramePadding         item spacing, button padding
//   ScrollbarSize, GrabMinSize        scroll bar width, handle length

#include <imgui.h>

#include <optional>

#include "kavri/color.hpp"
#include "kavri/shapes.hpp"

namespace kavri {

struct ScrollAnimation {
    float points_per_second = 1000.0f;
    float min_seconds = 0.1f;
    float max_seconds = 0.3f;
    friend bool operator==(const ScrollAnimation&, const ScrollAnimation&) = default;
};

struct KitStyle {
    bool dark = true;                   // a dark style
    Color faint_background;             // faint fills, blended over the panel fill
    float weak_text_factor = 0.6f;      // text alpha factor when no weak-text colour is set
    Color link;                         // links, accent-coloured text
    Stroke selection_stroke;            // text and strokes on the selection fill
    Color error;
    Color warning;
    Stroke text_cursor;
    Shadow window_shadow;
    Shadow popup_shadow;
    float interaction_height = 24.0f;   // points
    float icon_width = 14.0f;
    float icon_width_inner = 8.0f;
    float icon_spacing = 6.0f;
    float menu_margin = 5.0f;
    float tooltip_delay_seconds = 0.45f;
    float animation_time_seconds = 0.14f;  // 0: transitions snap
    std::optional<ScrollAnimation> scroll_animation;  // none: scrolling is instant

    friend bool operator==(const KitStyle&, const KitStyle&) = default;
};

// ImGui's defaults (StyleColorsDark or StyleColorsLight) with the kit
// settings of the matching defaults.
KitStyle default_kit_style(bool dark);

struct ThemeStyle {
    ImGuiStyle imgui;
    KitStyle kit;
};

// A style of ImGui's own defaults for dark or light.
ThemeStyle default_theme_style(bool dark);

// Whether two ImGui styles are the same bytes.
bool same_imgui_style(const ImGuiStyle& a, const ImGuiStyle& b);

// An ImGui style colour as a kit colour, and back.
Color style_color(const ImGuiStyle& style, ImGuiCol_ index);
void set_style_color(ImGuiStyle& style, ImGuiCol_ index, Color color);

}  // namespace kavri
