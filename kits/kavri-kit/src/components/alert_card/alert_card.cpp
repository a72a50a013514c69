/*
 * Draws a message card whose colours follow its tone and reports clicks on its action and close
 * controls. show_alert_card resolves the palette, runs the content inside a filled margin frame,
 * and paints the border and highlight once the frame's rectangle is known. The hover state,
 * tooltip and accessibility node use that same rectangle. layout_sheet_header is separate from
 * that path: it works out the widths for a header.
 */
#include "kavri/components/alert_card.hpp"

#include <imgui.h>

#include <algorithm>

#include "components/modal/surface_frame.hpp"
#include "dialogs/content/alert_card_content.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/tooltip.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri {

AlertCardLayout layout_sheet_header(float width, const AlertCardSpec& spec) {
    AlertCardLayout layout;
    layout.width = width;
    layout.close_width = spec.closable ? 30.0f : 0.0f;
    if (spec.action_label) {
        const float label =
            measure_text_width(Painter::for_current_window(), *spec.action_label, {FontFamily::Button, 12.0f});
        layout.action_width = std::max(label + 22.0f, 76.0f);
    }
    // Here d is the width left after the icon column, gap and close button. A label 60 points wide
    // makes the action 82 wide, and with 10 points of gap and 170 for the text it fits from d =
    // 262.
    const float d = width - layout.icon_column - layout.gap - layout.close_width;
    layout.fits = !spec.action_label || d - (layout.action_width + 10.0f) >= 170.0f;
    layout.wide = d >= 88.0f;
    return layout;
}

AlertCardResponse show_alert_card(const AlertCardSpec& spec) {
    KitContext* kit = current_kit_context();
    if (kit == nullptr) {
        return {};
    }
    const ThemePalette palette = resolve_ui_theme(*kit);
    detail::AlertCardLook look;
    look.tone = tone_text_color(palette, spec.tone);
    look.title = palette.text;
    look.body = mix_color(palette.text, palette.weak_text, 0.62f);
    // An icon outside the icon table's range falls back to the tone's own icon.
    look.icon = spec.icon < kIconCount ? spec.icon : tone_default_icon(spec.tone);
    look.dark = palette.dark;
    Color fill = palette.surface;
    Color border = mix_color(palette.surface, palette.edge, 0.35f);
    if (spec.tone != Tone::Neutral) {
        fill = mix_color(palette.raised, look.tone, palette.dark ? 0.09f : 0.055f);
        border = mix_color(fill, look.tone, palette.dark ? 0.18f : 0.14f);
    }

    const CornerRadius radius = CornerRadius::same(8);
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    // The 26 points are the left and right margins of 13 passed to the frame below.
    const float inner = std::max(width - 26.0f, 1.0f);
    const std::string_view salt = spec.id_salt.empty() ? std::string_view("kavri-alert-card") : spec.id_salt;
    ImGui::PushID(salt.data(), salt.data() + salt.size());
    // The id must be taken while the salt is pushed, so that cards with different salts in one
    // window get different ids.
    const KitId id = KitId::of("kavri-widget").with(std::uint64_t{ImGui::GetID("card")});
    detail::AlertCardClicks clicks;
    // The content callback fills in clicks while the frame is shown; they are handed to the caller
    // at the end.
    const Rect frame = detail::show_margin_frame(width, {13.0f, 13.0f, 10.0f, 10.0f}, fill, radius,
                                                 [&] { clicks = detail::alert_card_content(spec, look, inner); });
    ImGui::PopID();
    const Painter painter = Painter::for_current_window();
    painter.stroke_rect(frame, radius, {1.0f, detail::faded(border)}, StrokeSide::Inside);
    const std::uint8_t shine = palette.dark ? 12 : 95;
    paint_inner_highlight(painter, frame, radius, detail::faded(Color{shine, shine, shine, shine}));

    AlertCardResponse out;
    out.response.id = id;
    out.response.rect = frame;
    out.response.enabled = detail::region_enabled();
    // Hover is tested on the rectangle rather than through an item of its own, so the card does
    // not compete with its buttons for input. The flags keep it hovered over child windows and
    // while a button is held.
    out.response.hovered =
        ImGui::IsMouseHoveringRect({frame.left, frame.top}, {frame.right, frame.bottom}) &&
        ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    if (out.response.hovered && spec.tooltip && !spec.tooltip->empty()) {
        show_tooltip_text(*spec.tooltip);
    }
    kit->report_access_node({id, AccessRole::Group, spec.title, spec.body, false, out.response.enabled, frame});
    out.action_clicked = clicks.action;
    out.close_clicked = clicks.close;
    return out;
}

}  // namespace kavri
