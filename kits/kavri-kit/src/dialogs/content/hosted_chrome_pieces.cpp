/*
 * Draws an elided label and a row of up to three caller-supplied controls at the ImGui cursor.
 */
#include "kavri/hosted/hosted_chrome_pieces.hpp"

#include <imgui.h>

#include <algorithm>

#include "kavri/kit_style.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri {

namespace {
constexpr TextFont kLabelFont{FontFamily::Proportional, 13.0f};

// An empty callback draws nothing and counts as not pressed; calling an empty std::function would
// throw.
bool press(const std::function<bool()>& control) { return control && control(); }
}  // namespace

void show_hosted_window_label(std::string_view text) {
    const Painter painter = Painter::for_current_window();
    // The width limit comes from ImGui's item width, so a caller steers it with PushItemWidth or
    // SetNextItemWidth.
    const ElidedText label = layout_elided_text(painter, text, kLabelFont, std::max(ImGui::CalcItemWidth(), 1.0f));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({std::max(label.text.width, 1.0f), std::max(label.text.height, kLabelFont.size)});
    paint_text_galley(painter, at.x, at.y, label.text, detail::faded(style_color(ImGui::GetStyle(), ImGuiCol_Text)));
}

HostedControlFlags show_hosted_window_controls(const HostedControls& controls) {
    HostedControlFlags flags;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4.0f, ImGui::GetStyle().ItemSpacing.y});
    ImGui::BeginGroup();
    flags.close = press(controls.close);
    ImGui::SameLine();
    flags.second = press(controls.second);
    // State 2 leaves the third control out: its callback is not run and its flag keeps the
    // default. Otherwise it stands 6 points from the second, against 4 between the first two.
    if (controls.third_state != 2) {
        ImGui::SameLine(0.0f, 4.0f + 2.0f);
        flags.third = press(controls.third);
    }
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    return flags;
}

}  // namespace kavri
