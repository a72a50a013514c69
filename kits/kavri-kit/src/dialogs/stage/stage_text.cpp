/*
 * Stacks the text parts of a stage in fixed fonts: a heading with an optional line, and a column
 * whose first part is drawn by the caller, with an optional wrapped note below.
 */
#include "kavri/dialogs/stage_text.hpp"

#include <imgui.h>

#include <algorithm>

#include "primitives/buttons/button_widget.hpp"
#include "primitives/text/wrapped_text.hpp"

namespace kavri {

namespace {
constexpr TextFont kHeadingFont{FontFamily::Emphasis, 16.5f};
constexpr TextFont kLineFont{FontFamily::Proportional, 12.5f};
}  // namespace

Rect show_stage_text_block(float width, std::string_view heading, std::optional<std::string_view> line,
                           Color heading_color, Color line_color) {
    return detail::show_text_block(width, 5.0f, {heading, kHeadingFont, heading_color}, line, kLineFont, line_color);
}

Rect show_startup_hero_text_column(float width, const std::function<void()>& first_part,
                                   std::optional<std::string_view> note, Color note_color) {
    const float w = std::max(width, 1.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 4.0f});
    ImGui::PushItemWidth(w);
    ImGui::Dummy({w, 0.0f});
    // Moving back to the start drops the 4-point spacing that the width-holding item would
    // otherwise leave above the first part.
    ImGui::SetCursorScreenPos(at);
    ImGui::BeginGroup();
    first_part();
    ImGui::EndGroup();
    if (note) {
        detail::show_wrapped_text(*note, kLineFont, w, detail::faded(note_color));
    }
    ImGui::PopItemWidth();
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    // The bottom edge comes from the group just ended; the width is the one asked for, even if the
    // content is narrower.
    return {at.x, at.y, at.x + w, ImGui::GetItemRectMax().y};
}

}  // namespace kavri
