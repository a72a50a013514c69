// The small pieces of the kit's sheets.

#include "kavri/dialogs/sheet_pieces.hpp"

#include <imgui.h>

#include <algorithm>

#include "components/modal/surface_frame.hpp"
#include "kavri/components/badge.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "primitives/buttons/button_widget.hpp"
#include "primitives/text/wrapped_text.hpp"

namespace kavri {

namespace {

constexpr IconId kCloseIcon = 76;
constexpr TextFont kTitleFont{FontFamily::Emphasis, 15.5f};
constexpr TextFont kSubtitleFont{FontFamily::Proportional, 12.0f};

}  // namespace

Rect show_sheet_header_texts(float width, std::string_view title, std::optional<std::string_view> subtitle,
                             Color title_color, Color subtitle_color) {
    return detail::show_text_block(width, 2.0f, {title, kTitleFont, title_color}, subtitle, kSubtitleFont,
                                   subtitle_color);
}

// The flag is only ever set, never reset, so several controls can share one and a click isn't lost
// when a later one goes unclicked. The caller resets it.
void show_sheet_header_button(IconId icon, IconButtonSize size, std::string_view label, bool& flag) {
    IconButtonSpec spec;
    spec.label = label;
    spec.icon = icon;
    spec.size = size;
    if (draw_icon_button(spec).clicked) {
        flag = true;
    }
}

void show_sheet_close_control(std::string_view label, bool& close_requested) {
    show_sheet_header_button(kCloseIcon, IconButtonSize::Small, label, close_requested);
}

void show_sheet_title_icon(IconId icon, Color color, std::optional<std::string_view> close_label,
                           bool& close_requested) {
    // The position is read before the Dummy, which reserves the icon's space and moves the cursor
    // on.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({18.0f, 18.0f});
    draw_icon(icon, Painter::for_current_window(), {at.x, at.y, at.x + 18.0f, at.y + 18.0f}, detail::faded(color));
    // Without a label no close control is drawn, and close_requested keeps its value.
    if (close_label) {
        ImGui::SameLine();
        show_sheet_close_control(*close_label, close_requested);
    }
}

void show_confirm_header(const ThemePalette& palette, IconId icon, Tone tone,
                         const std::function<void()>& text_column) {
    // SameLine takes its gap from the item spacing, so this sets 14 between badge and text. It
    // stays in force while text_column runs.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {14.0f, ImGui::GetStyle().ItemSpacing.y});
    paint_icon_badge(palette, icon, 42.0f, tone, false, 0.0f);
    ImGui::SameLine();
    // The group makes the column start each of its lines beside the badge instead of at the
    // window's left edge.
    ImGui::BeginGroup();
    text_column();
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

// Returns 0 while nothing is clicked, 2 for the first button and 3 for the second. Both buttons
// are drawn in every pass, whatever was clicked.
std::uint8_t show_confirm_buttons(std::string_view first_label, std::string_view second_label) {
    std::uint8_t result = 0;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8.0f, ImGui::GetStyle().ItemSpacing.y});
    if (show_text_button(secondary_button(first_label)).clicked) {
        result = 2;
    }
    ImGui::SameLine();
    if (show_text_button(primary_button(second_label)).clicked) {
        result = 3;
    }
    ImGui::PopStyleVar();
    return result;
}

void show_confirm_body(float spacing, float width, const std::function<void()>& fields) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, spacing});
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    // An item without height gives the group its full width even when the fields are narrower. The
    // cursor then goes back, so the fields start at the top with no gap.
    ImGui::Dummy({std::max(width, 1.0f), 0.0f});
    ImGui::SetCursorScreenPos(at);
    // ImGui gives item widths of zero and below a different meaning, so the width is held at 1 or
    // more.
    ImGui::PushItemWidth(std::max(width, 1.0f));
    fields();
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

void show_dialog_status_badge(std::string_view text, Tone tone) { show_badge({text, tone}); }

Rect show_sheet_body_frame(const ThemePalette& palette, float width, const std::function<void()>& column) {
    return detail::show_margin_frame(width, {}, palette.raised, CornerRadius::same(12), column);
}

}  // namespace kavri
