/*
 * Turns a rectangle in the current ImGui window into a widget response, and holds small helpers
 * for names, fading and animation. A caller derives a pair of ids from its label, passes them to
 * one of the interact functions and paints from the rectangle and flags that come back. ImGui
 * tracks hover and press by one id, while kit focus and activation use the other.
 */
#include "button_widget.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "kavri/animation.hpp"

namespace kavri::detail {

// The first "##" decides: "Save##a##b" gives "Save" and "##x" gives an empty view. The result
// points into the caller's text and must not outlive it.
std::string_view display_label(std::string_view label) {
    const auto cut = label.find("##");
    return cut == std::string_view::npos ? label : label.substr(0, cut);
}

bool region_enabled() { return (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0; }

// GetID hashes the salt with the window's id stack, so equal labels in one id scope get equal ids,
// and a PushID around them separates them.
WidgetIds widget_ids(std::string_view salt) {
    const ImGuiID id = ImGui::GetID(salt.data(), salt.data() + salt.size());
    return {id, KitId::of("kavri-widget").with(std::uint64_t{id})};
}

Interaction interact_at(KitContext& kit, const WidgetIds& ids, const Rect& rect, ButtonSense sense,
                        bool press_on_click) {
    Interaction out;
    KitResponse& r = out.response;
    r.id = ids.kit;
    r.rect = rect;
    r.enabled = region_enabled();
    const ImRect bb({rect.left, rect.top}, {rect.right, rect.bottom});
    // ImGui 1.86 keeps an active id alive only through GetID; an id made from
    // a kit id would lose a press held over more than one pass.
    ImGui::KeepAliveID(ids.imgui);
    // ItemAdd returns false for a clipped item, which leaves hover, held and the mouse click at
    // their defaults.
    out.visible = ImGui::ItemAdd(bb, ids.imgui);
    if (out.visible) {
        if (sense == ButtonSense::Hover) {
            r.hovered = ImGui::IsItemHovered();
        } else {
            bool hovered = false;
            bool held = false;
            r.clicked = ImGui::ButtonBehavior(bb, ids.imgui, &hovered, &held,
                                              press_on_click ? ImGuiButtonFlags(ImGuiButtonFlags_PressedOnClick) : ImGuiButtonFlags(0));
            r.hovered = hovered;
            r.held = held;
        }
    }
    // This stays outside the visibility check, so a clipped widget still registers for focus and
    // can be activated. Disabled widgets do not register.
    if (sense == ButtonSense::ClickAndFocus && r.enabled) {
        r.focused = kit.focus().add_focusable(ids.kit);
        if (take_activation(kit, ids.kit)) {
            r.clicked = true;
            r.simulated_click = true;
        }
    }
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    if (ImGui::IsMousePosValid(&mouse)) {
        r.pointer = Point{mouse.x, mouse.y};
    }
    return out;
}

Interaction interact(KitContext& kit, const WidgetIds& ids, float width, float height, ButtonSense sense) {
    // The position has to be read first, because ItemSize moves the layout cursor on.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::ItemSize(ImVec2(width, height));
    return interact_at(kit, ids, {at.x, at.y, at.x + width, at.y + height}, sense);
}

float hover_progress(KitContext& kit, const ThemePalette& palette, KitId id, bool target) {
    return animate_transition(0.1f, Easing::EaseOutCubic, kit, id.with("hover"), target ? 1.0f : 0.0f,
                              palette.reduced_motion, true)
        .value;
}

// BeginDisabled lowers the style alpha, but a colour handed straight to a draw list does not pick
// that up, so paint code scales it here.
Color faded(Color c) {
    const float alpha = ImGui::GetStyle().Alpha;
    return alpha >= 1.0f ? c : scale_opacity(c, alpha);
}

void paint_focus_outline(const Painter& painter, const Rect& rect, CornerRadius radius, Color color) {
    painter.stroke_rect(rect.expanded(-0.75f), radius, {1.5f, faded(color)}, StrokeSide::Inside);
}

void begin_disabled_scope() { ImGui::BeginDisabled(true); }
void end_disabled_scope() { ImGui::EndDisabled(); }

}  // namespace kavri::detail
