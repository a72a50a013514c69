#include "views/workspace/notice_chip.hpp"

#include <imgui.h>

#include <algorithm>

#include "kavri/buttons.hpp"
#include "kavri/font_table.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/painter.hpp"
#include "kavri/theme.hpp"

namespace app::views {

void show_notice_chip(kavri::Color dot, float opacity, std::string_view text, kavri::Color text_color,
                      const kavri::TextCatalog& texts, AppActionList& actions) {
    constexpr float kGap = 8.0f;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {kGap, ImGui::GetStyle().ItemSpacing.y});
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float right = at.x + ImGui::GetContentRegionAvail().x;
    ImGui::Dummy({8.0f, 18.0f});
    kavri::Painter::for_current_window().fill_circle({at.x + 4.0f, at.y + 9.0f}, 4.0f,
                                                     kavri::scale_channels(dot, opacity));

    ImGui::SameLine();
    kavri::KitContext* kit = kavri::current_kit_context();
    const bool large = kit == nullptr || kavri::resolve_ui_theme(*kit).large_controls;
    const float close_width = kavri::icon_button_metrics(kavri::IconButtonSize::Small, large).width;
    ImFont* font = kit != nullptr ? kit->fonts().font_for(kavri::FontFamily::Proportional, 12.5f) : nullptr;
    ImGui::PushFont(font != nullptr ? font : ImGui::GetFont());
    // Wrapped before the close button so that a long notice stays whole.
    const float wrap = std::max(right - close_width - kGap, ImGui::GetCursorScreenPos().x + 40.0f);
    ImGui::PushTextWrapPos(wrap - ImGui::GetWindowPos().x + ImGui::GetScrollX());
    ImGui::PushStyleColor(ImGuiCol_Text, kavri::to_imgui_color(text_color));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    ImGui::PopFont();

    ImGui::SameLine();
    const kavri::IconButtonSpec close{
        .label = kavri::translate_text(texts, "action.close"), .icon = 76, .size = kavri::IconButtonSize::Small};
    if (kavri::draw_icon_button(close).clicked) actions.push_back(action::DismissNotice{});
    ImGui::PopStyleVar();
}

}  // namespace app::views
