#include "kavri/dialogs/about_pieces.hpp"

#include <imgui.h>

#include <algorithm>

#include "kavri/buttons.hpp"
#include "kavri/components/copy_button.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/widget_interaction.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri {

namespace {

constexpr IconId kNoticesIcon = 54;
constexpr IconId kShortcutsIcon = 205;
constexpr IconId kDetailActionIcon = 51;
constexpr TextFont kDetailLabelFont{FontFamily::Proportional, 11.2f};
constexpr TextFont kDetailValueFont{FontFamily::Proportional, 11.3f};

ButtonSpec with_icon(std::string_view label, IconId icon) {
    ButtonSpec spec = secondary_button(label);
    spec.leading_icon = icon;
    return spec;
}

}  // namespace

void show_copy_info_button(KitId dialog, const KitDialogTexts& texts, std::string_view copied_text,
                           bool& copy_requested) {
    if (show_copy_button(dialog.with("copy-info"), texts, texts.copy_info(), copied_text)) {
        copy_requested = true;
    }
}

void show_about_footer_buttons(const AboutFooterFlags& flags, const KitDialogTexts& texts, std::uint8_t& decision) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {6.0f, ImGui::GetStyle().ItemSpacing.y});
    if (flags.show_notices && show_text_button(with_icon(texts.notices(), kNoticesIcon)).clicked) {
        decision = kAboutOpenNotices;
    }
    if (flags.show_notices && flags.show_shortcuts) {
        ImGui::SameLine();
    }
    if (flags.show_shortcuts && show_text_button(with_icon(texts.shortcuts(), kShortcutsIcon)).clicked) {
        decision = kAboutOpenShortcuts;
    }
    ImGui::PopStyleVar();
}

bool show_about_detail_row(std::string_view label, std::string_view value, Color label_color, Color value_color,
                           std::string_view hover) {
    const Painter painter = Painter::for_current_window();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 2.0f});
    ImGui::BeginGroup();
    const ElidedText top = layout_elided_text(painter, label, kDetailLabelFont, width);
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({std::max(top.text.width, 1.0f), std::max(top.text.height, kDetailLabelFont.size)});
    paint_text_galley(painter, at.x, at.y, top.text, detail::faded(label_color));
    const ElidedText shown = layout_elided_text(painter, value, kDetailValueFont, width);
    at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({std::max(shown.text.width, 1.0f), std::max(shown.text.height, kDetailValueFont.size)});
    paint_text_galley(painter, at.x, at.y, shown.text, detail::faded(value_color));
    if (!hover.empty() && ImGui::IsItemHovered()) {
        detail::show_tooltip_text(hover);
    }
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    return shown.elided;
}

void show_about_detail_action(std::string_view label, bool& requested) {
    if (show_text_button(with_icon(label, kDetailActionIcon)).clicked) {
        requested = true;
    }
}

}  // namespace kavri
