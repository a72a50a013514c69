/*
 * Decides when a press on the backdrop dismisses a modal, and paints the modal's edge. Dismissal
 * spans several passes: a press stores in UI state whether it began on the backdrop, and the
 * release reads that flag back, so scrim_should_dismiss must run in the passes of both press and
 * release.
 */
#include "kavri/menu/modal_surface.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "kavri/color_mix.hpp"

namespace kavri {

namespace {

bool inside(const Rect& r, Point p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

// Whether the window under the pointer lets a press reach the backdrop: none,
// an ordinary window, or the modal's own window; a popup, tooltip or another
// modal above does not.
bool clear_layer() {
    const ImGuiContext& g = *GImGui;
    const ImGuiWindow* hovered = g.HoveredWindow;
    if (hovered == nullptr) {
        return true;
    }
    const ImGuiWindow* root = hovered->RootWindow;
    const ImGuiWindow* own = ImGui::GetCurrentWindowRead();
    // Tested before the flags, because a modal's own root window can carry the Modal or Popup flag
    // and would fail the last test.
    if (own != nullptr && root == own->RootWindow) {
        return true;
    }
    return (root->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_Modal)) == 0;
}

}  // namespace

bool scrim_should_dismiss(KitContext& context, KitId parent, const KitResponse& scrim, const Rect& surface) {
    const KitId armed_id = parent.with("scrim-armed");
    const ImGuiIO& io = ImGui::GetIO();
    const bool has_pointer = ImGui::IsMousePosValid(&io.MousePos);
    const Point p{io.MousePos.x, io.MousePos.y};
    const Rect screen{0.0f, 0.0f, io.DisplaySize.x, io.DisplaySize.y};
    const bool outside = has_pointer && inside(screen, p) && !inside(surface, p);

    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        // Each press overwrites the flag, so a drag that starts on the surface and ends outside it
        // doesn't dismiss.
        write_ui_state<bool>(context, armed_id, outside && clear_layer());
    }
    if (scrim.clicked && !(has_pointer && inside(surface, p))) {
        // Disarms here so that the release belonging to this click can't dismiss a second time.
        write_ui_state<bool>(context, armed_id, false);
        return true;
    }
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
        const bool armed = read_ui_state<bool>(context, armed_id).value_or(false);
        // A release clears the flag whatever the outcome; dismissal needs both ends of the click
        // outside the surface.
        write_ui_state<bool>(context, armed_id, false);
        return armed && outside;
    }
    return false;
}

void paint_surface_edge(const Painter& painter, const Rect& rect, std::uint8_t radius, const ThemePalette& palette,
                        float opacity) {
    // A NaN or infinite opacity counts as zero, so nothing is painted.
    const float o = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 0.0f;
    if (o <= 0.01f) {
        return;
    }
    const Color base = palette.dark ? mix_color(palette.edge, Color{255, 255, 255, 255}, 0.07f)
                                    : color_from_unmultiplied(15, 23, 42, 24);
    painter.stroke_rect(rect, CornerRadius::same(radius), {1.0f, scale_opacity(base, o)}, StrokeSide::Middle);
    const float m = std::max(static_cast<float>(radius), 10.0f);
    // The highlight starts clear of the corners and needs more than 8 units between them: radius
    // 14 gives m = 14 and a width above 36.
    if (palette.dark && rect.width() > 2.0f * m + 8.0f) {
        const auto a = static_cast<std::uint8_t>(std::lround(16.0f * o));
        painter.line({rect.left + m, rect.top + 1.0f}, {rect.right - m, rect.top + 1.0f}, {1.0f, Color{a, a, a, a}});
    }
}

}  // namespace kavri
