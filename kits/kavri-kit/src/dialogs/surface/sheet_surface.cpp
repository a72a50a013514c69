/*
 * Paints what surrounds a sheet's body: the backdrop, the header and footer bands and the
 * one-point lines between sections. The bands run the caller's content inside a margin frame and
 * return their height with the divider included, so that the caller can work out what is left for
 * the body. The footer's height is known only after it is laid out, so remember_footer_height
 * stores it for the next pass to use.
 */
#include "kavri/dialogs/sheet_surface.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "components/modal/surface_frame.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/components/modal.hpp"
#include "kavri/dialogs/state_records.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri {

namespace {

// The Dummy moves the layout on by the line's one point; the fill alone would take no space.
void add_strip(Color color) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImGui::Dummy({w, 1.0f});
    Painter::for_current_window().fill_rect({at.x, at.y, at.x + w, at.y + 1.0f}, {}, detail::faded(color));
}

}  // namespace

void paint_sheet_backdrop(KitContext& context, const Painter& painter, const ThemePalette& palette, float opacity) {
    paint_modal_chrome(painter, detail::display_rect(context), 0, palette.dark, opacity);
}

SheetHeaderMeasure show_sheet_header(bool has_header, const ThemePalette& palette, float width,
                                     const std::function<void()>& content) {
    // Without a header nothing is drawn, and the body gets 22 points of space above it instead of
    // 14.
    if (!has_header) {
        return {0.0f, 22.0f};
    }
    const Color fill = palette.dark ? mix_color(palette.raised, palette.surface, 0.24f) : palette.raised;
    // The radius of 12 matches the card edge painted by show_sheet_frame. The footer band rounds
    // the opposite pair of corners.
    const Rect band = detail::show_margin_frame(width, {22.0f, 16.0f, 16.0f, 14.0f}, fill, {12, 12, 0, 0}, content);
    detail::show_divider_strip(width, palette.edge);
    // The extra point is the divider: a band 68 high reports 69.
    return {band.height() + 1.0f, 14.0f};
}

float detail::show_sheet_footer_frame(const ThemePalette& palette, float width, const std::function<void()>& content) {
    show_divider_strip(width, palette.edge);
    const Color fill = palette.dark ? mix_color(palette.window, palette.surface, 0.48f) : palette.surface;
    const Rect band = show_margin_frame(width, {22.0f, 22.0f, 13.0f, 13.0f}, fill, {0, 0, 12, 12}, content);
    return band.height() + 1.0f;
}

float detail::remember_footer_height(KitContext& context, KitId footer_id, float remembered, float height) {
    // fmax ignores a NaN height and yields the minimum.
    const float measured = std::fmax(height, kSheetFooterMinHeight);
    // Differences up to half a point are not stored, so tiny changes do not keep asking for
    // repaints. The negated test also lets a NaN in the remembered value be replaced.
    if (!(std::fabs(measured - remembered) <= 0.5f)) {
        store_surface_measure(context, footer_id, measured);
        context.request_repaint();
    }
    return measured;
}

void add_soft_divider(const ThemePalette& palette) {
    add_strip(mix_color(palette.edge, palette.raised, palette.dark ? 0.48f : 0.42f));
}

void add_horizontal_rule(const ThemePalette& palette) { add_strip(palette.edge); }

}  // namespace kavri
