/*
 * Shows an on/off switch with an optional label and flips the caller's bool when it is clicked.
 * The label is measured first because it decides the clickable width, then the interaction runs,
 * the value flips, and the access node and painting follow. Since both read the value after the
 * flip, they reflect a click in the same call.
 */
#include "kavri/components/toggle_switch.hpp"

#include <imgui.h>

#include <string>

#include "kavri/animation.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/tooltip.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri {

// Auto picks the Medium pair for large controls and the Small pair otherwise; the Large pair is
// reached only by asking for it.
ToggleMetrics toggle_switch_metrics(ButtonSize size, bool large_controls) {
    switch (size) {
    case ButtonSize::Small: return {24.0f, 12.0f};
    case ButtonSize::Medium: return {28.0f, 13.0f};
    case ButtonSize::Large: return {34.0f, 13.5f};
    case ButtonSize::Auto: break;
    }
    return large_controls ? ToggleMetrics{28.0f, 13.0f} : ToggleMetrics{24.0f, 12.0f};
}

ToggleResponse show_toggle_switch(const ToggleSwitch& toggle) {
    KitContext* kit = current_kit_context();
    if (kit == nullptr) {
        return {};
    }
    const ThemePalette palette = resolve_ui_theme(*kit);
    const ToggleMetrics m = toggle_switch_metrics(toggle.size, palette.large_controls);
    const Painter painter = Painter::for_current_window();
    const std::string_view shown = detail::display_label(toggle.label);
    const bool label_shown = toggle.show_label && !shown.empty();
    const TextFont font{FontFamily::Proportional, m.label_size};
    const LaidOutText label = label_shown ? layout_plain_text(painter, shown, font) : LaidOutText{};
    // The track ends at 35, the label starts 8 points later and 6 points follow it, so a 60-point
    // label gives 109. Without a label, 38 leaves 3 points on each side of the track.
    const float width = label_shown ? label.width + 8.0f + 35.0f + 6.0f : 38.0f;
    // The id is built from the raw label, not from the part that is shown. Toggles with an empty
    // label all share one fixed salt.
    const std::string salt = toggle.label.empty() ? std::string("##kavri-toggle") : std::string(toggle.label);
    const detail::Interaction it =
        detail::interact(*kit, detail::widget_ids(salt), width, m.height, ButtonSense::ClickAndFocus);
    ToggleResponse out{it.response, false};
    KitResponse& r = out.response;
    // A toggle without a value ignores clicks, never reports a change and reads as off.
    if (r.clicked && toggle.value != nullptr) {
        *toggle.value = !*toggle.value;
        out.changed = true;
        consume_activation_keys(*kit, r);
    }
    const bool on = toggle.value != nullptr && *toggle.value;
    kit->report_access_node({r.id, AccessRole::CheckBox, std::string(shown), on ? "on" : "off", on, r.enabled, r.rect});
    if (it.visible) {
        const float c = animate_toggle(palette, *kit, r.id.with("checked"), on, 0.16f, Easing::EaseOutCubic).value;
        const float h = animate_toggle(palette, *kit, r.id.with("hover"), r.hovered, 0.1f, Easing::EaseOutCubic).value;
        const float cy = (r.rect.top + r.rect.bottom) / 2.0f;
        const float left = r.rect.left;
        const Rect track{left + 3.0f, cy - 9.0f, left + 35.0f, cy + 9.0f};
        const Color off = mix_color(palette.surface, palette.edge, palette.dark ? 0.72f : 0.85f);
        // Painted before the track and one point larger, so the hover tint shows mainly as a thin
        // rim that fades with h.
        if (h > 0.0f) {
            painter.fill_rect(track.expanded(1.0f), CornerRadius::same(10),
                              detail::faded(scale_linear(palette.accent, 0.35f * h)));
        }
        painter.fill_rect(track, CornerRadius::same(9), detail::faded(mix_color(off, palette.accent, c)));
        painter.stroke_rect(track, CornerRadius::same(9),
                            {1.0f, detail::faded(mix_color(palette.edge, palette.accent, 0.85f * c))},
                            StrokeSide::Inside);
        const float knob = r.held ? 6.0f : 7.0f;
        // Slides the knob's centre from 12 to 26 as c goes from 0 to 1; at c = 0.5 it sits at 19,
        // the middle of the track. The radius shrinks by a point while the switch is held.
        const float kx = (left + 12.0f) * (1.0f - c) + (left + 26.0f) * c;
        painter.fill_circle({kx, cy + 0.5f}, knob, detail::faded(Color{0, 0, 0, 30}));
        painter.fill_circle({kx, cy}, knob, detail::faded(Color{255, 255, 255, 255}));
        if (label_shown) {
            paint_text_galley(painter, left + 43.0f, cy - label.height / 2.0f, label, detail::faded(palette.text));
        }
        if (r.focused) {
            painter.stroke_rect(track.expanded(2.5f), CornerRadius::same(11), {1.5f, detail::faded(palette.accent)},
                                StrokeSide::Middle);
        }
    }
    // A label that is hidden but not empty is still offered as a tooltip.
    if (!toggle.show_label && !shown.empty() && r.hovered) {
        show_tooltip_text(shown);
    }
    return out;
}

}  // namespace kavri
