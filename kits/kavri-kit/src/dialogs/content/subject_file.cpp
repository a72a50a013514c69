/*
 * Draws a block that presents a file: icon, elided name and badge in one row, with optional detail
 * text wrapped below. show_subject_file_block works out how much width the name may take and
 * passes it to show_subject_file_title_row. Without a file name, the badge stands alone in place
 * of the row.
 */
#include "kavri/dialogs/subject_file.hpp"

#include <imgui.h>

#include <algorithm>

#include "kavri/icons.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/tooltip.hpp"
#include "primitives/buttons/button_widget.hpp"
#include "primitives/text/wrapped_text.hpp"

namespace kavri {

namespace {
constexpr TextFont kBadgeFont{FontFamily::Proportional, 11.0f};
constexpr TextFont kNameFont{FontFamily::Proportional, 12.2f};
constexpr TextFont kDetailFont{FontFamily::Proportional, 11.5f};
constexpr float kIconSide = 14.0f;
}  // namespace

void show_subject_file_title_row(float name_width, std::string_view file_name, const BadgeSpec& badge,
                                 const SubjectFileColors& colors) {
    const Painter painter = Painter::for_current_window();
    const ElidedText name = layout_elided_text(painter, file_name, kNameFont, std::max(name_width, 1.0f));
    // The badge is its 11-point text plus 6 points high.
    const float badge_height = layout_plain_text(painter, badge.text, kBadgeFont).height + 6.0f;
    // The tallest piece sets the row height and the others are centred in it: with a name 15 high
    // and a badge 19 high the row is 19, and the icon starts 2.5 points down.
    const float height = std::max({kIconSide, name.text.height, badge_height});
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {7.0f, ImGui::GetStyle().ItemSpacing.y});
    ImGui::BeginGroup();
    ImGui::Dummy({kIconSide, height});
    const float icon_top = at.y + (height - kIconSide) / 2.0f;
    draw_icon(file_type_icon(file_name), painter, {at.x, icon_top, at.x + kIconSide, icon_top + kIconSide},
              detail::faded(colors.icon));
    ImGui::SameLine();
    const ImVec2 name_at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({std::max(name.text.width, 1.0f), height});
    paint_text_galley(painter, name_at.x, name_at.y + (height - name.text.height) / 2.0f, name.text,
                      detail::faded(colors.name));
    // IsItemHovered asks about the last submitted item, the name's Dummy, so this check must stay
    // ahead of the badge. The full name is offered only when the row shows it cut.
    if (name.elided && ImGui::IsItemHovered()) {
        show_tooltip_text(file_name);
    }
    ImGui::SameLine();
    const ImVec2 badge_at = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos({badge_at.x, at.y + (height - badge_height) / 2.0f});
    show_badge(badge);
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

void show_subject_file_block(const SubjectFile& file) {
    const float available = ImGui::GetContentRegionAvail().x;
    const float width = std::max(available, 180.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 6.0f});
    // An empty strip makes the group at least `width` wide. The cursor then goes back to the
    // start, or the first piece would sit 6 points lower because of the item spacing.
    ImGui::Dummy({width, 0.0f});
    ImGui::SetCursorScreenPos(at);
    if (file.file_name) {
        const float badge_text = measure_text_width(Painter::for_current_window(), file.badge.text, kBadgeFont);
        // The badge and fixed allowances come off the real width, not the floored one: 400
        // available and a 50-point badge text leave 292 for the name. In narrow dialogs the name
        // still gets 80.
        const float name_width = std::max(available - (badge_text + 32.0f) - 26.0f, 80.0f);
        show_subject_file_title_row(name_width, *file.file_name, file.badge, file.colors);
    } else {
        show_badge(file.badge);
    }
    if (file.detail) {
        detail::show_wrapped_text(*file.detail, kDetailFont, width, detail::faded(file.colors.detail));
    }
    ImGui::PopStyleVar();
    ImGui::EndGroup();
}

}  // namespace kavri
