/*
 * Shows one row of twelve pitch-class cells and tells the caller which one was clicked.
 * show_scale_ribbon takes the ribbon as const, so a click changes nothing here: the caller applies
 * the returned RibbonClick and passes the new state in a later call. Each cell goes through
 * interaction, the accessibility report and then painting, with its colours chosen by cell_look.
 * ribbon_with_key_size adjusts the height beforehand.
 */
#include "kavri_pitch/scale_ribbon.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "components/canvas/canvas_colours.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"
#include "kavri_pitch/canvas_layout.hpp"

namespace kavri_pitch {

namespace {

using canvas::scaled;
using canvas::Themed;

struct CellLook {
    kavri::Color fill;
    kavri::Color outline;
    kavri::Color label;
};

// The fill shows whether a class is allowed, the outline also marks tonic and hover. A tonic that
// is not allowed therefore keeps the accent outline over a muted fill, and black_key matters only
// for cells that are not allowed.
CellLook cell_look(const kavri::ThemePalette& p, bool allowed, bool tonic, bool black_key, bool hovered) {
    static constexpr Themed<std::uint32_t> kAllowed{0x2C303C, 0xE2E8F0};
    static constexpr Themed<std::uint32_t> kOffBlack{0x101218, 0xECEFF6};
    static constexpr Themed<std::uint32_t> kOffWhite{0x16181F, 0xF5F7FB};
    static constexpr Themed<std::uint32_t> kSlate{0x94A3B8, 0x64748B};
    CellLook look;
    const bool accent_fill = allowed && tonic;
    look.fill = accent_fill ? p.accent
                : allowed   ? kavri::Color::rgb(kAllowed.in(p.dark))
                            : kavri::Color::rgb((black_key ? kOffBlack : kOffWhite).in(p.dark));
    look.outline = hovered || tonic ? p.accent
                   : !allowed       ? scaled(p.weak_text, 0.55f)
                                    : scaled(kavri::Color::rgb(kSlate.in(p.dark)), p.dark ? 0.55f : 0.65f);
    // The tonic's label sits on the accent only when its class is allowed.
    look.label = accent_fill ? p.on_accent : allowed ? p.text : scaled(p.weak_text, 0.75f);
    return look;
}

// The cell width for an available width (180 at least).
float ribbon_cell_width(float available_width) {
    const float width = std::isnan(available_width) ? 180.0f : std::max(available_width, 180.0f);
    // The 22 is the eleven gaps of 2 between twelve cells. A width of 180 leaves 158, about 13.2
    // for each cell.
    return std::max((width - 22.0f) / 12.0f, 12.0f);
}

}  // namespace

// Works on a copy and returns it. A NaN size keeps the ribbon's height, while an infinite one
// clamps to 40 or 22.
ScaleRibbon ribbon_with_key_size(ScaleRibbon ribbon, float key_size) {
    if (!std::isnan(key_size)) {
        ribbon.height = std::clamp(key_size, 22.0f, 40.0f);
    }
    return ribbon;
}

RibbonClick show_scale_ribbon(const ScaleRibbon& ribbon, kavri::KitContext& ui) {
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(ui);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float cell = ribbon_cell_width(ImGui::GetContentRegionAvail().x);
    // A height that is not finite falls back to 28, and a negative one becomes 0.
    const float height = std::isfinite(ribbon.height) ? std::max(ribbon.height, 0.0f) : 28.0f;
    // Reserves the whole row at once. The cells are then placed from the saved origin, so the
    // layout cursor has already moved past them.
    ImGui::Dummy({12.0f * cell + 22.0f, height});
    const kavri::Painter painter = kavri::Painter::for_current_window();
    RibbonClick result;
    for (std::uint8_t i = 0; i < 12; ++i) {
        const float left = origin.x + static_cast<float>(i) * (cell + 2.0f);
        const kavri::Rect rect{left, origin.y, left + cell, origin.y + height};
        // The index makes each cell's id distinct and stable; two ribbons shown together need
        // different ribbon ids.
        const kavri::KitId id = ribbon.id.with(std::uint64_t{i});
        const kavri::detail::Interaction it =
            kavri::detail::interact_at(ui, {id.imgui_id(), id}, rect, kavri::ButtonSense::ClickAndFocus);
        const bool allowed = ribbon.allowed[i];
        // Reported before the visibility test, so a cell that is not painted still reaches the
        // accessibility tree.
        ui.report_access_node({id, kavri::AccessRole::ToggleButton, std::string(pitch_class_name(i)), "", allowed,
                               it.response.enabled, rect});
        // Also ahead of the visibility test, which skips painting alone.
        if (it.response.clicked) {
            result = {true, i};
        }
        if (!it.visible) {
            continue;
        }
        // A tonic outside 0..11 matches no index, so no cell is marked.
        const CellLook look =
            cell_look(palette, allowed, i == ribbon.tonic, canvas::is_black_key(i), it.response.hovered);
        const kavri::CornerRadius radius = kavri::CornerRadius::same(4);
        painter.fill_rect(rect, radius, kavri::detail::faded(look.fill));
        painter.stroke_rect(rect, radius, {1.0f, kavri::detail::faded(look.outline)}, kavri::StrokeSide::Inside);
        const kavri::LaidOutText label =
            kavri::layout_plain_text(painter, pitch_class_name(i), {kavri::FontFamily::Proportional, 10.0f});
        kavri::paint_text_galley(painter, (rect.left + rect.right - label.width) / 2.0f,
                                 (rect.top + rect.bottom - label.height) / 2.0f, label,
                                 kavri::detail::faded(look.label));
        // Painted last and slightly inset, so the fill and outline do not cover the focus ring.
        if (it.response.focused) {
            painter.stroke_rect(rect.expanded(-0.75f), radius, {1.5f, kavri::detail::faded(palette.accent)},
                                kavri::StrokeSide::Inside);
        }
    }
    return result;
}

}  // namespace kavri_pitch
