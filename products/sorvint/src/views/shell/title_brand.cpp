/*
 * Draws the left end of the title bar: the logo button, the product name and, where there is room,
 * the title after a dot. Widths are settled from left to right, and the title gets what remains
 * once the caller's reserved width is taken off. The result tells the caller whether the logo was
 * clicked and holds the full title when it had to be shortened.
 */
#include "sorvint/views/shell/title_brand.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>

#include "kavri/i18n/language_choice.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/tooltip.hpp"
#include "kavri/widget_interaction.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/components/theme/palette.hpp"
#include "sorvint/views/shell/describe_control.hpp"

namespace sorvint {

namespace {

constexpr kavri::Color kMarkPurple = kavri::Color::rgb(0xA855F7);
constexpr kavri::Color kMarkPink = kavri::Color::rgb(0xEC4899);
constexpr kavri::Color kMarkCyan = kavri::Color::rgb(0x22D3EE);
constexpr kavri::TextFont kBrandFont{kavri::FontFamily::Proportional, 13.0f};
constexpr kavri::TextFont kNameFont{kavri::FontFamily::Emphasis, 13.0f};
// With less room than this the dot and the title are both left out.
constexpr float kLeastTitleRoom = 32.0f;

struct Bar {
    float x, top, bottom;  // on the 64-unit grid
    int colour;            // 0 cyan, 1 purple, 2 pink
};
// The bars stand 8 units apart around x = 32, the middle of the grid, and the top and bottom of
// each add up to 64, which centres them vertically as well.
constexpr std::array<Bar, 5> kBars{
    {{16, 26, 38, 0}, {24, 18, 46, 1}, {32, 12, 52, 2}, {40, 19, 45, 1}, {48, 26, 38, 0}}};

void paint_logo(const kavri::Painter& painter, const kavri::Rect& area, kavri::Color background) {
    // The order must be that of Bar::colour, which indexes this array. Each ink is adjusted
    // against the background first, so the mark stays readable in light and dark themes.
    const std::array<kavri::Color, 3> ink{palette_ensure_contrast(kMarkCyan, background),
                                          palette_ensure_contrast(kMarkPurple, background),
                                          palette_ensure_contrast(kMarkPink, background)};
    const float side = 26.0f;
    // In the 30 by 26 button this leaves 2 points on either side and none above or below.
    const float left = (area.left + area.right - side) / 2.0f;
    const float top = (area.top + area.bottom - side) / 2.0f;
    const kavri::Rect square{left, top, left + side, top + side};
    painter.fill_rect(square, kavri::CornerRadius::same(7), kavri::with_alpha(ink[1], 46));
    painter.stroke_rect(square, kavri::CornerRadius::same(7), {1.0f, kavri::with_alpha(ink[1], 158)},
                        kavri::StrokeSide::Inside);
    // One grid unit is 26 / 64 = 0.40625 points, so the middle bar at 32 lands 13 points in and
    // runs from 4.875 to 21.125.
    const float unit = side / 64.0f;
    // The scaled width is 4.4 * 26 / 64 = 1.7875, just under the lower limit, so at this size the
    // bars are 1.8 wide.
    const float width = std::max(4.4f * side / 64.0f, 1.8f);
    for (const Bar& bar : kBars) {
        const float x = left + bar.x * unit;
        painter.line({x, top + bar.top * unit}, {x, top + bar.bottom * unit},
                     {width, ink[static_cast<std::size_t>(bar.colour)]});
    }
    painter.fill_circle({square.right - 4.5f, square.top + 4.5f}, 1.6f, ink[0]);
}

// A one-line label at the cursor, reported as a Label node.
void label(kavri::KitContext& kit, const kavri::Painter& painter, std::string_view text, kavri::TextFont font,
           kavri::Color colour) {
    const kavri::LaidOutText laid = kavri::layout_plain_text(painter, text, font);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Uses the height available up to 26, so 20 gives 20 and 40 gives 26. When no height is left
    // it falls back to the full 26, not to an empty row.
    const float row =
        ImGui::GetContentRegionAvail().y > 0.0f ? std::min(ImGui::GetContentRegionAvail().y, 26.0f) : 26.0f;
    // Reserves the whole row and not just the text's height, so that items joined with SameLine
    // share one top; the text is then centred inside it.
    ImGui::Dummy({laid.width, row});
    const float y = at.y + (row - laid.height) / 2.0f;
    kavri::paint_text_galley(painter, at.x, y, laid, kavri::detail::faded(colour));
    kit.report_access_node({kavri::detail::widget_ids(text).kit,
                            kavri::AccessRole::Label,
                            std::string(text),
                            {},
                            false,
                            true,
                            {at.x, y, at.x + laid.width, y + laid.height}});
}

}  // namespace

// Reserves the space and reads the input first, since painting, the access node and the tooltip
// all need the resulting rectangle or hover state.
kavri::KitResponse about_logo_button(kavri::KitContext& kit) {
    const kavri::detail::Interaction i = kavri::detail::interact(kit, kavri::detail::widget_ids("sorvint-about-logo"),
                                                                 30.0f, 26.0f, kavri::ButtonSense::ClickAndFocus);
    // One description serves both the access label and describe_control, so the two cannot drift
    // apart.
    const ControlDescription logo{DescribedControl::AboutLogo, {}, false};
    kit.report_access_node(
        {i.response.id, kavri::AccessRole::Other, control_label(kit, logo), {}, false, true, i.response.rect});
    (void)describe_control(kit, i.response, logo);
    // Only the painting is skipped when the button is out of view; its access node has been
    // reported by then.
    if (i.visible)
        paint_logo(kavri::Painter::for_current_window(), i.response.rect, kavri::resolve_ui_theme(kit).window);
    if (i.response.hovered) {
        kit.set_cursor_role(kavri::CursorRole::PointingHand);
        const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
        kavri::show_tooltip_text(kavri::translate_text(catalog, "About Sorvint"));
    }
    return i.response;
}

// keep_free is the width the caller needs for what follows on the row, here the menu titles.
TitleBrand title_brand_show(kavri::KitContext& kit, std::string_view title, float keep_free) {
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(kit);
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    TitleBrand out;
    // One group, so that whatever follows on the row lines up with its top.
    ImGui::BeginGroup();
    // Closes the group on the early return as well as at the end; without it BeginGroup would be
    // left unmatched.
    struct EndGroup {
        ~EndGroup() { ImGui::EndGroup(); }
    } end_group;
    out.logo_activated = about_logo_button(kit).clicked;
    ImGui::SameLine();
    label(kit, painter, "Sorvint", kNameFont, palette.text);
    ImGui::SameLine();
    // With 400 points left, 200 to keep free and a spacing of 8, the title has 192. A negative
    // result becomes 0 and fails the test below.
    const float room = std::max(ImGui::GetContentRegionAvail().x - keep_free - spacing, 0.0f);
    // The logo click is already stored in the result, so it is reported even when no title is
    // drawn.
    if (title.empty() || room < kLeastTitleRoom) return out;
    label(kit, painter, "·", kBrandFont, palette.weak_text);
    ImGui::SameLine();
    const kavri::ElidedText fitted =
        kavri::layout_elided_text(painter, title, kBrandFont, std::max(room - spacing, 0.0f));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float row = 26.0f;
    // Moves the cursor down so that the hover area, which is only as high as the text, sits
    // centred in the row.
    ImGui::SetCursorScreenPos({at.x, at.y + (row - fitted.text.height) / 2.0f});
    const kavri::detail::Interaction i =
        kavri::detail::interact(kit, kavri::detail::widget_ids("sorvint-title-text"), fitted.text.width,
                                fitted.text.height, kavri::ButtonSense::Hover);
    kavri::paint_text_galley(painter, i.response.rect.left, i.response.rect.top, fitted.text,
                             kavri::detail::faded(palette.text));
    // The node carries the full title even when the painted text is shortened.
    kit.report_access_node(
        {i.response.id, kavri::AccessRole::Label, std::string(title), {}, false, true, i.response.rect});
    if (fitted.elided) {
        // Filled in whenever the title was shortened, with or without the pointer on it; only the
        // tooltip waits for the hover.
        out.title_hover = std::string(title);
        if (i.response.hovered) kavri::show_tooltip_text(title);
    }
    return out;
}

}  // namespace sorvint
