/*
 * Paints fixed samples of small kit widgets in rows stacked down the page, so their look can be
 * judged under the palette in use. The public function walks a running y: a row helper draws at
 * the point it is given and returns the height it takes, which places the next row. Two helpers
 * return nothing because they fill free space to the right of a row and must be handed that row's
 * y. Painted shapes take absolute coordinates, while the kit widgets follow the ImGui cursor, so
 * the cursor is set before each group of them.
 */
#include "small_pieces_section.hpp"

#include <imgui.h>

#include <array>
#include <string>

#include <fmt/format.h>

#include "kavri/animation.hpp"
#include "kavri/buttons.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/components/copy_button.hpp"
#include "kavri/components/empty_state.hpp"
#include "kavri/components/inset_panel.hpp"
#include "kavri/components/row_captions.hpp"
#include "kavri/components/toolbar_frames.hpp"
#include "kavri/contrast.hpp"
#include "kavri/i18n/dialog_texts.hpp"
#include "kavri/i18n/kit_texts.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/text_layout.hpp"

namespace gallery {

namespace {

using kavri::Color;
using kavri::Point;
using kavri::Rect;

// The same icon number the stage section passes for its own Close button.
constexpr kavri::IconId kCloseIcon = 76;

void caption(const kavri::Painter& painter, const kavri::ThemePalette& palette, Point at, const std::string& text) {
    painter.text(at, kavri::FontFamily::Proportional, 11.0f, palette.weak_text, text);
}

// Each language's name over "0.25" and "−12.5" as that language writes them.
float draw_decimal_row(const kavri::Painter& painter, const kavri::ThemePalette& palette, Point at) {
    caption(painter, palette, at, "Decimal commas");
    // The index is cast straight to the language enum, so the bound of ten has to follow the enum
    // by hand. Columns are 122 points apart, which puts the tenth at 1098 points from the left
    // edge.
    for (int i = 0; i < 10; ++i) {
        const auto language = static_cast<kavri::UiLanguage>(i);
        const Point cell{at.x + static_cast<float>(i) * 122.0f, at.y + 18.0f};
        painter.text(cell, kavri::FontFamily::Proportional, 12.0f, palette.weak_text,
                     kavri::native_language_name(language));
        const std::string numbers = kavri::localize_decimal_point(language, "0.25") + "   " +
                                    kavri::localize_decimal_point(language, "\u221212.5");
        painter.text({cell.x, cell.y + 18.0f}, kavri::FontFamily::Proportional, 14.0f, palette.text, numbers);
    }
    // The numbers start 36 points down at size 14, so 60 leaves some air above the next row.
    return 60.0f;
}

// Muted text on coloured fills, pushed to 4.5:1, with the ratio before and after.
float draw_contrast_row(const kavri::Painter& painter, const kavri::ThemePalette& palette, Point at) {
    caption(painter, palette, at, "Text contrast: ratio as given, then after the push");
    // Four palette fills, two fixed greys and the palette's two background colours. The greys stay
    // the same whichever theme is shown.
    const std::array<Color, 8> fills = {palette.accent,  palette.warning, palette.success,        palette.danger,
                                        Color::rgb(0x808080), Color::rgb(0x666666), palette.window, palette.raised};
    for (std::size_t i = 0; i < fills.size(); ++i) {
        // Swatches are 140 wide at a step of 152, leaving gaps of 12. The eighth ends at 7 * 152 +
        // 140 = 1204 points.
        const Rect swatch{at.x + static_cast<float>(i) * 152.0f, at.y + 18.0f, at.x + static_cast<float>(i) * 152.0f + 140.0f,
                          at.y + 74.0f};
        painter.fill_rect(swatch, kavri::CornerRadius::same(8), fills[i]);
        // The adjusted colour is worked out against this swatch's own fill, so the same weak text
        // can come out different on each one.
        const Color text = kavri::ensure_text_contrast(palette.weak_text, fills[i]);
        painter.text({swatch.left + 10.0f, swatch.top + 8.0f}, kavri::FontFamily::Emphasis, 16.0f, text, "Aa Vocal");
        // Both ratios are measured against the same fill: first the untouched weak text, then the
        // colour that is really drawn here.
        painter.text({swatch.left + 10.0f, swatch.top + 32.0f}, kavri::FontFamily::Proportional, 12.0f, text,
                     fmt::format("{:.2f} \u2192 {:.2f}", kavri::contrast_ratio(palette.weak_text, fills[i]),
                                 kavri::contrast_ratio(text, fills[i])));
    }
    caption(painter, palette, {at.x, at.y + 82.0f}, "Meter track: the background tinted toward the text");
    const Rect track{at.x, at.y + 100.0f, at.x + 1208.0f, at.y + 108.0f};
    painter.fill_rect(track, kavri::CornerRadius::same(4), kavri::palette_tint(palette));
    return 120.0f;
}

// The copy button and a card whose corner area holds a close button.
float draw_copy_and_corner_row(kavri::KitContext& kit, const kavri::Painter& painter, const kavri::ThemePalette& palette,
                               Point at) {
    caption(painter, palette, at, "Copy button and corner area");
    // The copy button is placed by the ImGui cursor and not by a coordinate argument, so the
    // cursor has to be moved first; otherwise it would land wherever the previous widget left off.
    ImGui::SetCursorScreenPos({at.x, at.y + 22.0f});
    kavri::show_copy_button(kavri::KitId::of("gallery-small-copy"), kavri::hosted_chrome_strings(kit), "Copy Info",
                            "Sorvint 1.0.0");
    // The card ends 520 points in, and the control rows that share this row's y start at 580.
    // Widening it past that would run it under them.
    const Rect card{at.x + 200.0f, at.y + 18.0f, at.x + 520.0f, at.y + 118.0f};
    painter.fill_rect(card, kavri::CornerRadius::same(12), palette.raised);
    painter.stroke_rect(card, kavri::CornerRadius::same(12), {1.0f, palette.edge}, kavri::StrokeSide::Inside);
    painter.text({card.left + 14.0f, card.top + 14.0f}, kavri::FontFamily::Emphasis, 14.0f, palette.text, "Card");
    // Called after the card is filled and outlined, so that the button ends up on top of the card
    // and not beneath its fill.
    kavri::show_corner_area(kavri::KitId::of("gallery-small-corner"), card, [&] {
        kavri::add_icon_button({"Close", kCloseIcon});
    });
    return 130.0f;
}

// A regular and a compact empty state, each in a framed area of its own.
float draw_empty_states(kavri::KitContext& kit, const kavri::Painter& painter, const kavri::ThemePalette& palette,
                        Point at) {
    caption(painter, palette, at, "Empty states: regular and compact");
    struct Area {
        const char* id;
        float width;
        float x;
        bool compact;
    };
    constexpr float kHeight = 206.0f;
    // The table holds offsets from the row's left edge. The regular area covers 0 to 600 and the
    // compact one 616 to 916, so 16 points stay free between them.
    for (const Area& a : {Area{"gallery-empty-regular", 600.0f, 0.0f, false}, Area{"gallery-empty-compact", 300.0f, 616.0f, true}}) {
        const Rect frame{at.x + a.x, at.y + 18.0f, at.x + a.x + a.width, at.y + 18.0f + kHeight};
        painter.stroke_rect(frame, kavri::CornerRadius::same(10), {1.0f, palette.edge}, kavri::StrokeSide::Inside);
        ImGui::SetCursorScreenPos({frame.left, frame.top});
        // The return value of BeginChild is ignored on purpose: ImGui wants EndChild called
        // whatever it returns. The two ids must differ, or both areas would be one window to
        // ImGui. Without a window background, the frame stroked before stays visible.
        ImGui::BeginChild(a.id, {a.width, kHeight}, false, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
        kavri::show_empty_state(kit, {"Vocal chain is empty",
                                      "Use + Add FX above to insert pitch, dynamics, harmony, and space modules.", 100,
                                      a.compact});
        ImGui::EndChild();
    }
    // Caption space, area height and a margin: 18 + 206 + 12 = 236. Only the area height is shared
    // with the loop above, so a change to the 18 has to be made in both places.
    return 18.0f + kHeight + 12.0f;
}

// Cards on the three elevation shadows, and a popover-like card with the
// card shadow and the top highlight.
float draw_shadow_row(const kavri::Painter& painter, const kavri::ThemePalette& palette, Point at) {
    caption(painter, palette, at, "Elevation 0, 1, 2 and a card with its top highlight");
    // Levels 0 to 2 are the elevation shadows; the fourth pass, level 3, is the popover card, with
    // its own shadow, a radius of 10 instead of 12 and the highlight.
    for (int level = 0; level < 4; ++level) {
        const float left = at.x + static_cast<float>(level) * 220.0f;
        const Rect card{left, at.y + 24.0f, left + 180.0f, at.y + 104.0f};
        const kavri::Shadow shadow = level < 3 ? kavri::elevation_shadow(palette.dark, static_cast<std::uint8_t>(level))
                                               : kavri::card_shadow(palette.dark);
        const std::uint8_t radius = level < 3 ? 12 : 10;
        // The order matters: shadow first, then the fill that covers its middle, then highlight
        // and text on top.
        kavri::paint_shadow(painter, card, kavri::CornerRadius::same(radius), shadow);
        painter.fill_rect(card, kavri::CornerRadius::same(radius), palette.raised);
        if (level == 3) kavri::paint_top_highlight(painter, card, kavri::CornerRadius::same(10), palette.dark);
        painter.text({card.left + 12.0f, card.top + 12.0f}, kavri::FontFamily::Proportional, 12.0f, palette.text,
                     level < 3 ? fmt::format("Level {}", level) : std::string("Popover card"));
    }
    // The cards end at 104, so 36 points are left below them for the shadows to spread into before
    // the section ends.
    return 140.0f;
}

// Beside the copy row: inspector row headers in their three modes under a
// section caption, a caption with trailing contents and a toolbar group.
void draw_control_rows(kavri::KitContext& kit, const kavri::Painter& painter, const kavri::ThemePalette& palette,
                       Point at) {
    caption(painter, palette, at, "Row headers by mode, caption with trailing contents, toolbar group");
    ImGui::SetCursorScreenPos({at.x, at.y + 20.0f});
    // The rows get a window of their own, 300 wide. It ends 120 points down, inside the 130 that
    // the copy row beside it takes.
    ImGui::BeginChild("gallery-control-rows", {300.0f, 100.0f}, false,
                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
    kavri::show_section_caption("Selected Note", palette.weak_text, palette.edge);
    struct Row {
        const char* id;
        const char* caption;
        std::uint8_t mode;
        const char* value;
    };
    for (const Row& r : {Row{"gallery-row-set", "Pitch Offset", 1, "+0.35 st"},
                         Row{"gallery-row-global", "Note Gain", 0, "+0.0 dB"},
                         Row{"gallery-row-plain", "Drift Fix", 2, "30%"}}) {
        // Only receives the header's reset answer. Nothing reads it afterwards, so the row looks
        // the same in the next frame whatever is clicked.
        bool reset = false;
        kavri::show_inspector_row_header(
            kit,
            {.id = r.id,
             .caption = r.caption,
             .mode = r.mode,
             .first_caption = palette.text,
             .second_caption = palette.text,
             .dot = palette.accent},
            palette,
            [&] {
                // The outer painter serves for measuring only. The cursor is read before Dummy,
                // because Dummy moves it on while reserving the text's room. The glyphs then go
                // through a painter for the current window, since an ImGui child window has its
                // own draw list.
                const kavri::LaidOutText t =
                    kavri::layout_plain_text(painter, "Global", {kavri::FontFamily::Proportional, 9.5f});
                const ImVec2 p = ImGui::GetCursorScreenPos();
                ImGui::Dummy({t.width, t.height});
                kavri::paint_text_galley(kavri::Painter::for_current_window(), p.x, p.y, t, palette.weak_text);
            },
            {.caption = r.value,
             .changed = r.mode == 1,
             .reset_hint = "Follow global setting",
             .caption_color = palette.weak_text,
             .reset_color = palette.weak_text,
             .hover_fill = palette.text,
             .highlight = palette.text,
             .reset_icon = 77},
            reset);
    }
    ImGui::EndChild();

    ImGui::SetCursorScreenPos({at.x + 330.0f, at.y + 20.0f});
    ImGui::BeginChild("gallery-control-trailing", {300.0f, 28.0f}, false,
                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
    kavri::show_caption_with_trailing(kit, "gallery-trailing", "Follow playhead", palette.text, 28.0f,
                                      [] { kavri::add_icon_button({"Settings", 101}); });
    ImGui::EndChild();
    ImGui::SetCursorScreenPos({at.x + 330.0f, at.y + 60.0f});
    kavri::fill_toolbar_group(palette.surface, [] {
        kavri::add_icon_button({"Pitch", 126});
        // An offset of 0 continues right after the previous button, here with 2 points between.
        // Without this call the next button would start a new line.
        ImGui::SameLine(0.0f, 2.0f);
        kavri::add_icon_button({"Draw", 82});
        ImGui::SameLine(0.0f, 2.0f);
        kavri::add_icon_button({"Split", 83});
    });
}

// Beside the elevation cards: a soft panel and a fixed-size panel (outlined here to show its size).
void draw_panels(kavri::KitContext& kit, const kavri::Painter& painter, const kavri::ThemePalette& palette, Point at) {
    caption(painter, palette, at, "Soft panel and a fixed-size panel");
    ImGui::SetCursorScreenPos({at.x, at.y + 24.0f});
    ImGui::BeginChild("gallery-soft-panel", {170.0f, 80.0f}, false,
                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
    kavri::show_soft_panel(kit, palette, [] { ImGui::TextUnformatted("Latency 0 samples"); });
    ImGui::EndChild();
    ImGui::SetCursorScreenPos({at.x + 180.0f, at.y + 24.0f});
    // The panel reports the rectangle it took, and the outline uses that answer instead of
    // repeating 140 by 60.
    const Rect fixed = kavri::show_fixed_size_panel(140.0f, 60.0f, [] { ImGui::TextUnformatted("140 x 60"); });
    painter.stroke_rect(fixed, kavri::CornerRadius::same(6), {1.0f, palette.edge}, kavri::StrokeSide::Inside);
}

}  // namespace

float draw_small_pieces_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, Point origin) {
    kavri::KitContext* kit = kavri::current_kit_context();
    // Several helpers need the kit context by reference, so without one the whole section draws
    // nothing and reports no height.
    if (kit == nullptr) {
        return 0.0f;
    }
    float y = origin.y;
    // Each call reads y for its position before its returned height is added. The heights are 60,
    // 120, 130, 236 and 140, so a full section reports 686.
    y += draw_decimal_row(painter, palette, {origin.x, y});
    y += draw_contrast_row(painter, palette, {origin.x, y});
    // Must come before the copy row's call, which moves y on: both have to see the same y to stand
    // side by side.
    draw_control_rows(*kit, painter, palette, {origin.x + 580.0f, y});
    y += draw_copy_and_corner_row(*kit, painter, palette, {origin.x, y});
    y += draw_empty_states(*kit, painter, palette, {origin.x, y});
    // The same pattern beside the shadow row, whose last card ends at 3 * 220 + 180 = 840 points,
    // clear of the 890 used here.
    draw_panels(*kit, painter, palette, {origin.x + 890.0f, y});
    y += draw_shadow_row(painter, palette, {origin.x, y});
    return y - origin.y;
}

}  // namespace gallery
