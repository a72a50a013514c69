/*
 * Draws a stomp switch with fixed measures, a child region inset by margins, and that same inset
 * with the resolved UI theme's palette in force. show_framed_content hands its callback to
 * show_inset, so the content runs inside both scopes.
 */
#include "sorvint/views/shell/wrappers.hpp"

#include <imgui.h>

#include <algorithm>

#include "kavri/kit_id.hpp"
#include "kavri/theme.hpp"
#include "kavri_studio/stomp_switch.hpp"

namespace sorvint {

kavri::KitResponse show_rack_stomp_switch(const RackStompSwitch& spec) {
    kavri_studio::StompSwitchSpec stomp;
    // The module index is part of the id, so switches of different modules stay apart even when
    // their labels are equal.
    stomp.id_source = kavri::KitId::of("kavri-stomp-switch").with("zq-stomp").with(std::uint64_t{spec.module_index});
    stomp.label = spec.label;
    stomp.led_color = spec.led_color;
    stomp.width = 34.0f;
    stomp.height = 22.0f;
    stomp.led_width = 16.0f;
    stomp.led_height = 4.4f;
    stomp.corner_radius = 2;
    stomp.on = spec.on;
    stomp.live = spec.live;
    return kavri_studio::show_stomp_switch(stomp);
}

void show_inset(kavri::KitContext&, const Margins& margins, const std::function<void()>& content) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // BeginChild reads zero as the remaining space and a negative size as an offset from the far
    // edge. The floor of 1 prevents both: 15 pixels less margins of 10 and 10 would give -5.
    const ImVec2 size{std::max(avail.x - margins.left - margins.right, 1.0f),
                      std::max(avail.y - margins.top - margins.bottom, 1.0f)};
    ImGui::SetCursorScreenPos({at.x + margins.left, at.y + margins.top});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    const bool shown = ImGui::BeginChild(
        ImGui::GetID("sorvint-inset"), size, false,
        ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // Popped before the content runs, so windows opened by it get the caller's padding again.
    ImGui::PopStyleVar();
    if (shown) content();
    // ImGui needs EndChild even after BeginChild has returned false.
    ImGui::EndChild();
}

void show_framed_content(kavri::KitContext& kit, const std::function<void()>& content) {
    kavri::scoped_palette(kit, kavri::resolve_ui_theme(kit), [&] {
        show_inset(kit, {10.0f, 10.0f, 10.0f, 10.0f}, content);
    });
}

}  // namespace sorvint
