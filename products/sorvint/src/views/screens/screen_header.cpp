/*
 * Lays out the headings above the screens: an overview line with a title and a count of active
 * modules, and a header row with icon, title, badge, subtitle and selector chips. Both place their
 * items through the ImGui cursor, so the order of the calls decides the layout, and each pushes a
 * spacing style that it pops again at its end. Text is measured before it is placed, because its
 * size drives both the hit area and the fitting. The remaining functions build macro strip values
 * and keep them within their ranges, falling back when given non-finite input.
 */
#include "sorvint/views/screens/screen_header.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "kavri/access_reports.hpp"
#include "kavri/contrast.hpp"
#include "kavri/cursor_role.hpp"
#include "kavri/font_table.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/tooltip.hpp"
#include "kavri/widget_interaction.hpp"
#include "sorvint/components/text/product_texts.hpp"

namespace sorvint {

namespace {

using kavri::Color;
using kavri::Rect;

constexpr kavri::FontFamily kFace = kavri::FontFamily::Proportional;
constexpr float kTitleSize = 15.0f;
constexpr float kMinTitleSize = 11.0f;
constexpr float kCountSize = 11.0f;

// The fallback is returned as it is, without being clamped, so callers must pass one that is
// already in range.
float clamp_finite(float value, float low, float high, float fallback) {
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

// The accent as text or icon ink: on a light palette pushed to 4.5:1 against the window.
Color accent_ink(const kavri::ThemePalette& p, Color accent) {
    return p.dark ? accent : kavri::ensure_text_contrast(accent, p.window);
}

// A hover-sensing text label at the cursor, reported to accessibility.
kavri::KitResponse text_label(kavri::KitContext& kit, std::string_view salt, std::string_view text, float size,
                              Color colour, std::string_view hover_text) {
    const kavri::Painter painter = kavri::Painter::for_current_window();
    // Laid out first because the interaction needs the size, and the same layout is then painted.
    const kavri::LaidOutText laid = kavri::layout_plain_text(painter, text, {kFace, size});
    const kavri::detail::Interaction in = kavri::detail::interact(kit, kavri::detail::widget_ids(salt), laid.width,
                                                                  laid.height, kavri::ButtonSense::Hover);
    kavri::report_label_info(kit, in.response, text);
    if (in.visible) {
        kavri::paint_text_galley(painter, in.response.rect.left, in.response.rect.top, laid, colour);
    }
    if (in.response.hovered && !hover_text.empty()) {
        kavri::show_tooltip_text(hover_text);
    }
    return in.response;
}

}  // namespace

// Fits title and count into the available width in two steps: first the count switches to its
// short form, then the title shrinks.
void modules_overview_panel(kavri::KitContext& kit, std::string_view title, std::size_t active, std::size_t total) {
    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
    const kavri::ThemePalette p = kavri::resolve_ui_theme(kit);
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const std::array<kavri::MessageArg, 2> args{{{"active", std::to_string(active)}, {"total", std::to_string(total)}}};
    const std::string title_text(kavri::translate_text(catalog, title));
    const std::string long_count = kavri::translate_and_format(catalog, "{active} of {total} active", args);

    const float title_width = kavri::measure_text_width(painter, title_text, {kFace, std::round(kTitleSize)});
    const float gap = std::min(ImGui::GetStyle().ItemSpacing.x, 4.0f);
    // The remaining width can be negative in a cramped window, and the clamps below need a sane
    // value.
    const float available = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
    const float long_width = kavri::measure_text_width(painter, long_count, {kFace, kCountSize});
    // With a title of 120, a gap of 4 and a long count of 90, the long form needs 214. Anything
    // narrower gets the short one.
    const std::string count = available >= title_width + gap + long_width
                                  ? long_count
                                  : kavri::translate_and_format(catalog, "{active}/{total}", args);
    const float count_width = kavri::measure_text_width(painter, count, {kFace, kCountSize});
    // Uses the width of the form that was chosen. With 150 available and a count of 30, the title
    // gets 116 of its 120.
    const float fitted = std::clamp(available - count_width - gap, 0.0f, title_width);
    // Those 116 of 120 scale the size from 15 to 14.5. Below 11 it stops shrinking, so in a very
    // narrow space the title can run past its share. The floor of 1 avoids dividing by zero for an
    // empty title.
    const float size = std::clamp(fitted * kTitleSize / std::max(title_width, 1.0f), kMinTitleSize, kTitleSize);

    // SameLine takes its distance from this style, so it has to match the gap used in the fitting
    // above.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {gap, ImGui::GetStyle().ItemSpacing.y});
    // The group makes title and count a single item for whatever the caller places next.
    ImGui::BeginGroup();
    const kavri::KitResponse title_label = text_label(kit, "overview-title", title_text, size, p.text, title_text);
    ImGui::SameLine();
    // The count centred on the title's line.
    const float count_height = kavri::layout_plain_text(painter, count, {kFace, kCountSize}).height;
    const kavri::Rect& t = title_label.rect;
    // SameLine has already set x, so only y changes: a title 18 high and a count 13 high put the
    // count 2.5 lower.
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, t.top + (t.height() - count_height) * 0.5f});
    text_label(kit, "overview-count", count, kCountSize, p.weak_text, {});
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

// Returns whether the chip was clicked in this frame. It doesn't change the selection; the caller
// does that and passes it in again.
bool show_selector_chip(kavri::KitContext& kit, const SelectorChip& chip, Color accent) {
    const kavri::ThemePalette p = kavri::resolve_ui_theme(kit);
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const kavri::LaidOutText laid = kavri::layout_plain_text(painter, chip.text, {kFace, 9.8f});
    // The text is also the salt for the ids, so chips shown together need different texts. The 14
    // leaves 7 on each side of the text.
    const kavri::detail::Interaction in = kavri::detail::interact(kit, kavri::detail::widget_ids(chip.text),
                                                                  laid.width + 14.0f, 19.0f, kavri::ButtonSense::Click);
    const kavri::KitResponse& r = in.response;
    kavri::report_button_info(kit, r, chip.text, chip.selected);
    if (r.hovered) {
        kit.set_cursor_role(kavri::CursorRole::PointingHand);
        if (chip.hover_text) kavri::show_tooltip_text(*chip.hover_text);
    }
    if (in.visible) {
        const kavri::CornerRadius radius = kavri::CornerRadius::same(10);  // 9.5 rounded
        Color fill = r.hovered ? p.control : p.surface;
        Color stroke = kavri::scale_opacity(p.text, 0.8f);
        Color ink = p.text;
        // Selection overrides the hover fill, so a selected chip looks the same under the pointer.
        if (chip.selected) {
            fill = kavri::scale_opacity(accent, p.dark ? 0.28f : 0.18f);
            stroke = accent;
            // White on a dark palette; on a light one the accent, adjusted for contrast, because
            // white would vanish on the pale fill.
            ink = p.dark ? Color::rgb(0xFFFFFF) : accent_ink(p, accent);
        }
        painter.fill_rect(r.rect, radius, fill);
        painter.stroke_rect(r.rect, radius, {1.0f, stroke}, kavri::StrokeSide::Inside);
        kavri::paint_text_galley(painter, 0.5f * (r.rect.left + r.rect.right - laid.width),
                                 0.5f * (r.rect.top + r.rect.bottom - laid.height), laid, ink);
    }
    return r.clicked;
}

// Builds the row from the left, then places the chips from the right edge given by width.
void show_screen_header_row(kavri::KitContext& kit, const ScreenHeaderRow& row, float width, ChipClick& click) {
    const kavri::ThemePalette p = kavri::resolve_ui_theme(kit);
    const kavri::Painter painter = kavri::Painter::for_current_window();
    // Kept because the items below move the cursor, while the chips are placed from the row's
    // origin.
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {6.0f, 6.0f});
    if (row.icon != kavri::kNoIcon) {
        // The position is read before Dummy, which reserves the space and moves the cursor on. The
        // icon is then drawn into that space, inset by 0.75.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Dummy({15.0f, 15.0f});
        const Rect cell{at.x + 0.75f, at.y + 0.75f, at.x + 14.25f, at.y + 14.25f};
        kavri::draw_icon(row.icon, painter, cell, accent_ink(p, row.accent));
        ImGui::SameLine();
    }
    text_label(kit, "header-title", row.title, 12.2f, p.text, {});
    if (row.badge) {
        ImGui::SameLine();
        const kavri::LaidOutText laid = kavri::layout_plain_text(painter, *row.badge, {kFace, 9.4f});
        // As with the icon, the position must be taken before the space is reserved.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Dummy({laid.width + 12.0f, 17.0f});
        const Rect pill{at.x, at.y, at.x + laid.width + 12.0f, at.y + 17.0f};
        const kavri::CornerRadius radius = kavri::CornerRadius::same(9);  // 8.5 rounded
        painter.fill_rect(pill, radius, kavri::scale_opacity(row.accent, p.dark ? 0.22f : 0.14f));
        painter.stroke_rect(pill, radius, {1.0f, kavri::scale_opacity(row.accent, 0.55f)}, kavri::StrokeSide::Inside);
        kavri::paint_text_galley(painter, pill.left + 6.0f, 0.5f * (pill.top + pill.bottom - laid.height), laid,
                                 p.dark ? Color::rgb(0xFFFFFF) : accent_ink(p, row.accent));
    }
    // Narrow rows drop the subtitle. Otherwise it is shortened to leave 260 for the rest, so a row
    // of 400 gives it 140.
    if (row.subtitle && width > 360.0f) {
        ImGui::SameLine();
        const kavri::ElidedText text =
            kavri::layout_elided_text(painter, *row.subtitle, {kFace, 10.5f}, std::max(width - 260.0f, 40.0f));
        text_label(kit, "header-subtitle", text.text.text, 10.5f, p.weak_text, {});
    }
    if (!row.chips.empty()) {
        // Right to left from the row's end: the last chip first.
        float right = start.x + width;
        const float top = start.y;
        // Testing before the decrement lets the unsigned index stop after 0 without wrapping, and
        // an empty list would run no pass.
        for (std::size_t i = row.chips.size(); i-- > 0;) {
            // Font size and padding must match show_selector_chip, or the chips would overlap or
            // drift apart.
            const float chip_width = kavri::measure_text_width(painter, row.chips[i].text, {kFace, 9.8f}) + 14.0f;
            // From a right edge of 400, a last chip of 40 starts at 360. After the gap of 6, a
            // chip of 50 before it starts at 304.
            right -= chip_width;
            ImGui::SetCursorScreenPos({right, top});
            if (show_selector_chip(kit, row.chips[i], row.accent)) {
                // Written only on a click, so the caller has to clear it beforehand. The index is
                // the chip's position in row.chips, not the drawing order.
                click = {true, i};
            }
            right -= 6.0f;
        }
    }
    ImGui::PopStyleVar();
}

// A non-finite value becomes 0, and the default position starts in the middle until
// macro_item_default changes it.
MacroItem macro_item(std::string label, float value) {
    return {std::move(label), clamp_finite(value, 0.0f, 1.0f, 0.0f), 0.5f};
}

MacroItem macro_item_default(MacroItem item, float position) {
    // A non-finite position keeps the current default.
    item.default_position = clamp_finite(position, 0.0f, 1.0f, item.default_position);
    return item;
}

MacroStripDescription macro_strip_amount(MacroStripDescription strip, float amount) {
    strip.amount = clamp_finite(amount, 0.0f, 1.0f, strip.amount);
    return strip;
}

MacroStripDescription macro_strip_size(MacroStripDescription strip, float width, float height) {
    // Both sizes must be finite, otherwise neither is changed, so a strip never takes just half of
    // a bad pair.
    if (std::isfinite(width) && std::isfinite(height)) {
        strip.width = std::clamp(width, 120.0f, 320.0f);
        strip.height = std::clamp(height, 48.0f, 110.0f);
    }
    return strip;
}

MacroStripDescription macro_strip_dial_size(MacroStripDescription strip, float size) {
    // Kept within 28..48; a non-finite size leaves the dial as it was.
    strip.dial_size = clamp_finite(size, 28.0f, 48.0f, strip.dial_size);
    return strip;
}

}  // namespace sorvint
