/*
 * Lays out the deck's row and its meters, and draws the chips that filter voices by category. The
 * deck functions take their widgets as callbacks and decide only on order, position and whether
 * there is room. The chips share one painting routine, and their clicks are written to a filter
 * value owned by the caller. The two button helpers return the response and leave acting on it to
 * the caller.
 */
#include "sorvint/views/shell/view_callbacks.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>

#include "kavri/accessibility.hpp"
#include "kavri/buttons.hpp"
#include "kavri/components/segmented_control.hpp"
#include "kavri/contrast.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/views/panels/voices.hpp"
#include "views/body_layout.hpp"

namespace sorvint {

namespace {

constexpr kavri::TextFont kChipFont{kavri::FontFamily::Proportional, 9.5f};
constexpr kavri::Color kCategoryColour = kavri::Color::rgb(0xA855F7);
// Just under half the chip height of 19, which makes the ends almost fully round.
constexpr kavri::CornerRadius kChipRadius = kavri::CornerRadius::same(9);
constexpr float kChipSpacing = 3.0f;
constexpr float kDeckDividerHeight = 18.0f;  // the kit's vertical divider cell

// One chip of the voices rail at the cursor; true when clicked.
bool category_chip(kavri::KitContext& kit, std::string_view label, bool selected) {
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(kit);
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const kavri::LaidOutText text = kavri::layout_plain_text(painter, label, kChipFont);
    // The same function gives the width used for wrapping in show_voice_category_filter, so a chip
    // is as wide as the place found for it.
    const kavri::Point size = category_chip_size(text.width);
    const kavri::detail::Interaction chip = kavri::detail::interact(kit, kavri::detail::widget_ids(label), size.x,
                                                                    size.y, kavri::ButtonSense::ClickAndFocus);
    const kavri::KitResponse& r = chip.response;
    // Reported before the visibility test, so chips scrolled out of view still have a node.
    kit.report_access_node({r.id, kavri::AccessRole::Button, std::string(label), "", selected, r.enabled, r.rect});
    if (chip.visible) {
        kavri::Color fill = r.hovered ? palette.control : palette.surface;
        kavri::Stroke border{1.0f, kavri::scale_opacity(palette.edge, 0.8f)};
        kavri::Color text_color = palette.text;
        // Selection replaces the hover colours, so a selected chip looks the same with the pointer
        // on it.
        if (selected) {
            fill = kavri::scale_opacity(kCategoryColour, palette.dark ? 0.28f : 0.18f);
            border = {1.0f, kCategoryColour};
            // White is used on the dark theme; on the light one the category colour is adjusted
            // until it reads against the window.
            text_color = palette.dark ? kavri::Color::rgb(0xffffff)
                                      : kavri::ensure_text_contrast(kCategoryColour, palette.window);
        }
        painter.fill_rect(r.rect, kChipRadius, kavri::detail::faded(fill));
        painter.stroke_rect(r.rect, kChipRadius, {border.width, kavri::detail::faded(border.color)},
                            kavri::StrokeSide::Inside);
        kavri::paint_text_galley(painter, (r.rect.left + r.rect.right - text.width) / 2.0f,
                                 (r.rect.top + r.rect.bottom - text.height) / 2.0f, text,
                                 kavri::detail::faded(text_color));
    }
    return r.clicked && r.enabled;
}

}  // namespace

// Draws the left group first, because its real height sets the height of the region that holds the
// right group.
void show_deck_bar(kavri::KitContext& kit, const DeckLayout& layout, const DeckWidgets& widgets) {
    // Changes only the horizontal spacing and keeps the vertical one. It is popped at the end, so
    // it also covers the gap before the right group.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {5.0f, ImGui::GetStyle().ItemSpacing.y});
    const float row_top = ImGui::GetCursorScreenPos().y;
    const auto divider = [&] {
        detail::centre_in_row(layout.row_height, kDeckDividerHeight, kavri::add_vertical_divider);
    };
    ImGui::BeginGroup();
    widgets.voice_picker();
    ImGui::SameLine();
    divider();
    ImGui::SameLine();
    widgets.ab_button();
    // The meters are dropped together with their divider, so a narrow deck does not end in a loose
    // line.
    if (layout.available_width >= kDeckMetersWidth) {
        ImGui::SameLine();
        divider();
        ImGui::SameLine();
        widgets.io_meters();
    }
    ImGui::EndGroup();
    // Measured from the finished group. The minimum of 1 matters because a child height of 0 would
    // mean the remaining space to ImGui.
    const float row_height = std::max(ImGui::GetItemRectMax().y - row_top, 1.0f);
    if (!layout.hide_right_group) {
        ImGui::SameLine();
        // Read after SameLine, so it is the width to the right of the left group.
        const float rest = ImGui::GetContentRegionAvail().x;
        detail::show_child_region("deck-right-group", {rest, row_height},
                                  ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse,
                                  [&] { show_deck_right_group(kit, widgets); });
    }
    ImGui::PopStyleVar();
}

void show_deck_right_group(kavri::KitContext& kit, const DeckWidgets& widgets) {
    // The divider is the middle one of three items, so it separates the two widgets from whichever
    // end the row is filled.
    const std::array<std::function<void()>, 3> items = {widgets.demo_audition, [] { kavri::add_vertical_divider(); },
                                                        widgets.pitch_button};
    detail::show_right_to_left(kit, "deck-right", 4.0f, items);
}

// Stacks the OUT meter over the IN meter. The meter callback must leave its own item as the last
// one, because the second position is taken from that item's rectangle.
void show_master_io_meters(const kavri::TextCatalog& catalog, const MasterLevels& levels,
                           const std::function<void(const MasterMeter&)>& meter) {
    // A named object, so it lives until the function returns and both meters are drawn within its
    // lifetime; a temporary would end on this line.
    const detail::BoundedRegion column(std::min(levels.column_width, ImGui::GetContentRegionAvail().x), std::nullopt,
                                       false);
    const float width = std::max(levels.meter_width, 40.0f);
    meter({levels.output_dbfs, levels.output_peak_dbfs, levels.output_clip, width, 8.0f, 42.0f,
           std::string(kavri::translate_text(catalog, "OUT"))});
    // 3 points under the OUT meter, whatever the region's item spacing.
    ImGui::SetCursorScreenPos({ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y + 3.0f});
    // The input has no separate peak or clip value here, so its level is passed twice and the clip
    // state is left empty.
    meter({levels.input_dbfs, levels.input_dbfs, std::nullopt, width, 8.0f, 42.0f,
           std::string(kavri::translate_text(catalog, "IN"))});
}

// The caller passes whether the button is enabled and acts on the returned response; nothing here
// changes the voice.
kavri::KitResponse show_next_voice_button(kavri::KitContext& kit, bool enabled) {
    kavri::IconButtonSpec spec;
    spec.label = kavri::translate_text(text_catalog_for(kavri::read_active_language(kit)), "Next voice");
    spec.icon = 3;
    spec.badge_tone = kavri::Tone::None;
    spec.kind = kavri::ButtonKind::Ghost;
    spec.size = kavri::IconButtonSize::Medium;
    return kavri::add_icon_button_enabled(enabled, spec);
}

// A label 40 wide gives a chip of 52, and one of 10 gives the minimum of 28. The height does not
// depend on the label.
kavri::Point category_chip_size(float label_width) { return {std::max(label_width + 12.0f, 28.0f), 19.0f}; }

void paint_category_chip(kavri::KitContext& kit, std::string_view label, std::uint8_t category, std::uint8_t& filter) {
    const bool selected = filter == category;
    // Clicking the selected chip clears the filter: with category 2 active, a click on its chip
    // sets kAllVoiceCategories, and a click on another chip switches to that one.
    if (category_chip(kit, label, selected)) filter = selected ? kAllVoiceCategories : category;
}

void paint_all_categories_chip(kavri::KitContext& kit, std::string_view label, std::uint8_t& filter) {
    // Sets the value and does not toggle, so clicking All a second time changes nothing.
    if (category_chip(kit, label, filter == kAllVoiceCategories)) filter = kAllVoiceCategories;
}

// The filter can change halfway through the row. Chips already painted keep their old look for
// that frame and catch up on the next.
void show_voice_category_filter(kavri::KitContext& kit, std::uint8_t& filter) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {kChipSpacing, kChipSpacing});
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const auto place = [&](bool first, std::string_view label) {
        // Has to run before its chip is drawn, and measures with kChipFont as the chip does;
        // another font would make the row wrap at the wrong place.
        detail::place_in_wrapping_row(first, category_chip_size(kavri::measure_text_width(painter, label, kChipFont)).x,
                                      kChipSpacing);
    };
    ImGui::BeginGroup();
    const std::string_view all = kavri::translate_text(text_catalog_for(kavri::read_active_language(kit)), "All");
    place(true, all);
    paint_all_categories_chip(kit, all, filter);
    // kAllVoiceCategories is both the number of categories and the value for no filter, so the
    // real ones run from 0 to just below it and cannot be mistaken for it.
    for (std::uint8_t category = 0; category < kAllVoiceCategories; ++category) {
        const std::string_view label = voice_category_label(kit, category);
        place(false, label);
        paint_category_chip(kit, label, category, filter);
    }
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

kavri::KitResponse show_save_voice_button(bool enabled, std::string_view label) {
    return kavri::add_text_button_enabled(enabled, kavri::primary_button(label));
}

}  // namespace sorvint
