/*
 * Draws section headings straight into the current ImGui window: a title with optional icon,
 * description and divider, or a one-row label with a value at the right. Both functions resolve
 * the palette, open a group and lay out their parts as ImGui items, so the caller can treat the
 * heading as one item. Text and rules are painted at the cursor position and space is reserved
 * with a dummy item.
 */
#include "kavri/components/sections.hpp"

#include <imgui.h>

#include <algorithm>

#include "kavri/color.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"

namespace kavri {

namespace {

// One line of text as an item at the cursor, its top-left at the cursor.
void text_item(const Painter& painter, std::string_view text, TextFont font, Color color) {
    const LaidOutText line = layout_plain_text(painter, text, font);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    paint_text_galley(painter, at.x, at.y, line, detail::faded(color));
    // The minimum sizes make an empty string still take up a line as high as the font size.
    ImGui::Dummy({std::max(line.width, 1.0f), std::max(line.height, font.size)});
}

// A strip across the available width, 1 point high, with a line through it.
void rule_item(const Painter& painter, Color color) {
    // Read before the dummy item, which moves the cursor on. The line then runs at half the height
    // of the strip.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImGui::Dummy({width, 1.0f});
    painter.line({at.x, at.y + 0.5f}, {at.x + width, at.y + 0.5f}, {1.0f, detail::faded(color)});
}

}  // namespace

void show_section_title(KitContext& context, const SectionTitle& title) {
    const ThemePalette palette = resolve_ui_theme(context);
    const Painter painter = Painter::for_current_window();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::BeginGroup();
    // Only the vertical spacing changes, to 2 between the rows; the pop below must match this push
    // before the group ends.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 2.0f});
    // An item without height that spans the region, so the group is full width even under a short
    // title.
    ImGui::Dummy({std::max(width, 1.0f), 0.0f});
    if (title.icon != kNoIcon) {
        const detail::Interaction cell =
            detail::interact(context, detail::widget_ids("kavri-section-icon"), 14.0f, 14.0f, ButtonSense::Hover);
        const Rect r = cell.response.rect;
        // The inset of 0.25 on each side leaves a 13.5 icon in the 14 cell.
        draw_icon(title.icon, painter, {r.left + 0.25f, r.top + 0.25f, r.right - 0.25f, r.bottom - 0.25f},
                  detail::faded(palette.accent_text));
        ImGui::SameLine(0.0f, 2.0f);
    }
    text_item(painter, title.title, {FontFamily::Emphasis, 15.5f}, palette.text);
    if (title.description) {
        text_item(painter, *title.description, {FontFamily::Proportional, 12.5f}, palette.weak_text);
    }
    if (title.divider) {
        // With the spacing of 2 before and after it, this puts the rule 10 below the text.
        ImGui::Dummy({1.0f, 6.0f});
        rule_item(painter, palette.edge);
    }
    ImGui::PopStyleVar();
    ImGui::EndGroup();
}

void show_section_header(KitContext& context, std::string_view title, std::string_view value, bool divider) {
    const ThemePalette palette = resolve_ui_theme(context);
    const Painter painter = Painter::for_current_window();
    const float height = palette.large_controls ? 30.0f : 26.0f;
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    constexpr float kSize = 12.5f;
    ImGui::BeginGroup();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The whole row is reserved first; label and value are then painted over it from the saved
    // position, so they move no cursor and can each be centred on `cy`.
    ImGui::Dummy({width, height});
    const float cy = at.y + height / 2.0f;
    const LaidOutText label = layout_plain_text(painter, title, {FontFamily::Proportional, kSize});
    paint_text_galley(painter, at.x, cy - label.height / 2.0f, label, detail::faded(palette.weak_text));
    const LaidOutText number = layout_plain_text(painter, value, {FontFamily::Monospace, kSize});
    // Aligned by its measured width: in a row 200 wide, a value 30 wide starts at 170.
    paint_text_galley(painter, at.x + width - number.width, cy - number.height / 2.0f, number,
                      detail::faded(palette.text));
    if (divider) {
        rule_item(painter, scale_linear(palette.edge, 0.75f));
    }
    ImGui::EndGroup();
}

}  // namespace kavri
