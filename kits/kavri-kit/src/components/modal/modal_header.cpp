// The modal's header band and its row: tone chip, title and subtitle, close button.

#include <imgui.h>

#include <algorithm>

#include "kavri/buttons.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/components/modal.hpp"
#include "kavri/dialogs/notice_row.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "primitives/buttons/button_widget.hpp"
#include "surface_frame.hpp"

namespace kavri {

namespace {

constexpr IconId kCloseIcon = 76;
constexpr float kCloseWidth = 30.0f;
constexpr TextFont kTitleFont{FontFamily::Emphasis, 15.0f};
constexpr TextFont kSubtitleFont{FontFamily::Proportional, 12.0f};

// One elided line `width` wide at the cursor.
void show_text_line(const Painter& painter, std::string_view text, TextFont font, float width, Color color) {
    const ElidedText line = layout_elided_text(painter, text, font, width);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The height never drops below the font size, so an empty text still keeps its line. The
    // position is read beforehand because this moves the cursor.
    ImGui::Dummy({width, std::max(line.text.height, font.size)});
    paint_text_galley(painter, at.x, at.y, line.text, detail::faded(color));
}

}  // namespace

// Sets the flag on a click of the close button and otherwise leaves it alone, so the caller must
// initialise it. Without a current kit context nothing is drawn.
void show_dialog_header_row(float width, const ModalSpec& spec, bool& closed) {
    KitContext* kit = current_kit_context();
    if (kit == nullptr) {
        return;
    }
    const ThemePalette palette = resolve_ui_theme(*kit);
    const Painter painter = Painter::for_current_window();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // 36 is the sum of the band's side margins, 20 + 16, set in show_surface_frame: a 480-point
    // modal has a 444-point row.
    const float row_width = std::max(width - 36.0f, 40.0f);
    const bool has_icon = spec.icon_tone != Tone::None;
    const float column = notice_title_width(width, spacing, spec.show_close, has_icon);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    // Stretches the group to the full row width without adding height; the cursor then goes back
    // so that the real items start at the same place.
    ImGui::Dummy({row_width, 0.0f});
    ImGui::SetCursorScreenPos(start);
    if (has_icon) {
        paint_tone_icon(palette, spec.icon, spec.icon_tone);
        ImGui::SameLine(0.0f, 8.0f);
    }
    // Title and subtitle form one group, so both lines start beside the icon instead of the second
    // falling back below it.
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {spacing, 2.0f});
    show_text_line(painter, spec.title, kTitleFont, column, palette.text);
    if (spec.subtitle) {
        show_text_line(painter, *spec.subtitle, kSubtitleFont, column, palette.weak_text);
    }
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    if (spec.show_close) {
        ImGui::SameLine(0.0f, 0.0f);
        // Placed from the row's right end, not after the text: in a 444-point row the button
        // starts at 444 - 30 = 414, however short the title is.
        ImGui::SetCursorScreenPos({start.x + row_width - kCloseWidth, start.y});
        IconButtonSpec close;
        close.label = spec.close_label;
        close.icon = kCloseIcon;
        close.size = IconButtonSize::Wide;
        if (draw_icon_button(close).clicked) {
            closed = true;
        }
    }
    ImGui::EndGroup();
}

// The rounded top corners repeat the 12-point radius that the modal gives its surface; with
// another radius the band would stick out of the corners or leave a gap.
KitResponse show_surface_frame(const ThemePalette& palette, float width, const std::function<void()>& header) {
    const Color fill = palette.dark ? mix_color(palette.raised, palette.surface, 0.24f) : palette.raised;
    const Rect band = detail::show_margin_frame(width, {20.0f, 16.0f, 15.0f, 13.0f}, fill, {12, 12, 0, 0}, header);
    KitResponse response;
    response.rect = band;
    // The rectangle test alone would also succeed beneath another window, so the window must be
    // hovered as well; child windows count as part of it. Clicks are not tracked, and those fields
    // keep their defaults.
    response.hovered = ImGui::IsMouseHoveringRect({band.left, band.top}, {band.right, band.bottom}) &&
                       ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
    response.enabled = detail::region_enabled();
    return response;
}

}  // namespace kavri
