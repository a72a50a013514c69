/*
 * Shows a chip: a pill with an optional icon or dot, a label and an optional remove control, and
 * returns its response with a flag for removal. One pass measures the label, takes input for the
 * remove control and then for the chip, reports both as access nodes and paints last. The two
 * share the pointer, so a removal cancels the chip's own click, and the chip's hover fill fades
 * while the pointer is over the remove control. Without a current kit context it shows nothing and
 * returns an empty response.
 */
#include <imgui.h>

#include <cmath>
#include <string>

#include "button_widget.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/tooltip.hpp"

namespace kavri {

namespace {

float chip_height(ButtonSize size, bool large_controls) {
    switch (size) {
        case ButtonSize::Small: return 24.0f;
        case ButtonSize::Medium: return 28.0f;
        case ButtonSize::Large: return 34.0f;
        // A size without its own case takes the Medium height with large controls, else the Small
        // one.
        default: return large_controls ? 28.0f : 24.0f;
    }
}

}  // namespace

ChipResponse show_remove_button(const ChipSpec& spec) {
    KitContext* kit = current_kit_context();
    if (kit == nullptr) {
        return {};
    }
    const ThemePalette palette = resolve_ui_theme(*kit);
    const bool enabled = detail::region_enabled();
    const bool d = palette.dark;
    const float height = chip_height(spec.size, palette.large_controls);
    // Half the height makes the ends full semicircles: a height of 28 gives a radius of 14.
    const auto radius = CornerRadius::same(static_cast<std::uint8_t>(std::round(height / 2.0f)));
    const Color text_color = spec.selected ? palette.accent_text : palette.text;
    const Painter painter = Painter::for_current_window();
    const std::string_view shown = detail::display_label(spec.label);
    const LaidOutText label = layout_plain_text(painter, shown, {FontFamily::Proportional, 12.0f});
    // An icon takes precedence when a dot colour is set too. The paint code below tests in the
    // same order, so the space reserved fits what is drawn.
    const float leading = spec.leading_icon < kIconCount ? 18.0f : spec.dot_color ? 12.0f : 0.0f;
    // The 20 is a padding of 10 at each end. A label 40 wide with an icon and a remove control
    // gives 40 + 18 + 18 + 20 = 96.
    const float width = label.width + leading + (spec.removable ? 18.0f : 0.0f) + 20.0f;

    // The id comes from the full label, including the part after "##". Chips with an empty label
    // share one salt, so several of them need separate id scopes.
    const detail::WidgetIds ids = detail::widget_ids(spec.label.empty() ? "##kavri-chip" : spec.label);
    // The remove control is placed before the chip has a rectangle, so the position is worked out
    // from the cursor while it still stands at the chip's corner.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float cy = at.y + height / 2.0f;

    // The remove control sits over the chip and is asked first, so that ImGui
    // gives it the hover and the press instead of the chip.
    detail::Interaction remove;
    bool removed = false;
    if (spec.removable) {
        // The hit area is 18 by 18, centred 12 from the right edge. The paint code repeats that 12
        // for the glyph, so the two must change together.
        const float rx = at.x + width - 12.0f;
        // Pushing the chip's id gives each chip its own "remove" id; without it, chips in one
        // window scope would collide.
        ImGui::PushID(static_cast<int>(ids.imgui));
        const detail::WidgetIds remove_ids{ImGui::GetID("remove"), ids.kit.with("remove")};
        ImGui::PopID();
        remove = detail::interact_at(*kit, remove_ids, {rx - 9.0f, cy - 9.0f, rx + 9.0f, cy + 9.0f},
                                     ButtonSense::ClickAndFocus);
        const std::string_view tip = detail::display_label(spec.remove_tooltip);
        kit->report_access_node({remove_ids.kit, AccessRole::Button, std::string(tip), "", false, enabled,
                                 remove.response.rect});
        if (remove.response.hovered && !tip.empty()) {
            show_tooltip_text(tip);
        }
        removed = enabled && remove.response.clicked;
        if (removed) {
            consume_activation_keys(*kit, remove.response);
        }
    }

    // A static chip senses hover only, so it takes no focus and reports no click.
    const detail::Interaction it = detail::interact(
        *kit, ids, width, height, spec.is_static ? ButtonSense::Hover : ButtonSense::ClickAndFocus);
    ChipResponse out{it.response, removed};
    KitResponse& r = out.response;
    const Rect& rect = r.rect;
    kit->report_access_node({r.id, spec.is_static ? AccessRole::Label : AccessRole::ListItem, std::string(shown), "",
                             spec.selected, enabled, rect});
    // One click must not both remove the chip and activate it, so the removal wins.
    if (removed) {
        r.clicked = false;
    }
    if (!spec.is_static) {
        consume_activation_keys(*kit, r);
    }
    if (it.visible) {
        const float t = spec.is_static ? 0.0f : detail::hover_progress(*kit, palette, r.id, enabled && r.hovered && !remove.response.hovered);
        const Color rest = spec.selected ? mix_color(palette.raised, palette.accent, d ? 0.16f : 0.09f)
                                         : mix_color(palette.surface, palette.control, 0.30f);
        const Color hover = spec.selected ? mix_color(palette.raised, palette.accent, d ? 0.24f : 0.14f) : palette.control;
        painter.fill_rect(rect, radius, detail::faded(mix_color(rest, hover, t)));
        float x = rect.left + 10.0f;
        if (spec.leading_icon < kIconCount) {
            draw_icon(spec.leading_icon, painter, {x + 6.5f - 6.75f, cy - 6.75f, x + 6.5f + 6.75f, cy + 6.75f},
                      detail::faded(text_color));
        } else if (spec.dot_color) {
            painter.fill_circle({x + 3.5f, cy}, 3.2f, detail::faded(*spec.dot_color));
        }
        // Advances by the same amount that went into the width, so the label starts where the
        // measurement assumed.
        x += leading;
        paint_text_galley(painter, x, cy - label.height / 2.0f, label, detail::faded(text_color));
        if (spec.removable) {
            const float cx = rect.right - 12.0f;
            const KitResponse& rr = remove.response;
            if (rr.hovered || rr.focused) {
                painter.fill_circle({cx, cy}, 7.5f, detail::faded(palette.control));
            }
            if (rr.focused) {
                painter.draw_list().AddCircle({cx, cy}, 7.5f, to_imgui_color(detail::faded(palette.accent)), 0, 1.25f);
            }
            draw_icon(76, painter, {cx - 5.25f, cy - 5.25f, cx + 5.25f, cy + 5.25f},
                      detail::faded(rr.hovered ? palette.text : palette.weak_text));
        }
        if (!spec.is_static && r.focused) {
            detail::paint_focus_outline(painter, rect, radius, palette.accent);
        }
    }
    return out;
}

}  // namespace kavri
