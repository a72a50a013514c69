// The text badge and the tone callout.

#include "kavri/components/badge.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "kavri/color_mix.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri {

// Measures the text first, as the badge's size comes from it: 7 points of padding on the left and
// right, 3 above and below. Text 40 wide and 13 high gives a badge of 54 by 19. Without a current
// kit context nothing is drawn and an empty response is returned.
KitResponse show_badge(const BadgeSpec& spec) {
    KitContext* kit = current_kit_context();
    if (kit == nullptr) {
        return {};
    }
    const ThemePalette palette = resolve_ui_theme(*kit);
    const Color tone = tone_text_color(palette, spec.tone);
    const Painter painter = Painter::for_current_window();
    const LaidOutText text = layout_plain_text(painter, spec.text, {FontFamily::Proportional, 11.0f});
    // The salt is built from the text, so a badge whose text changes gets a different salt, and
    // equal texts share one.
    const std::string salt = "##kavri-badge-" + std::string(spec.text);
    const detail::Interaction it =
        detail::interact(*kit, detail::widget_ids(salt), text.width + 14.0f, text.height + 6.0f, ButtonSense::Hover);
    const Rect& r = it.response.rect;
    if (it.visible) {
        painter.fill_rect(r, CornerRadius::same(6), detail::faded(with_alpha(tone, 20)));
        paint_text_galley(painter, (r.left + r.right - text.width) / 2.0f, (r.top + r.bottom - text.height) / 2.0f,
                          text, detail::faded(tone));
    }
    // Reported outside the visible block, so a badge that isn't painted still has its label node.
    kit->report_access_node(
        {it.response.id, AccessRole::Label, std::string(spec.text), "", false, it.response.enabled, r});
    return it.response;
}

// Draws a 22-point-high strip with an optional pulsing dot, an optional icon and the label, in
// that order. `x` moves past each part that is present, so its steps must agree with the width
// computed beforehand.
void show_tone_callout(const ThemePalette& palette, IconId icon, std::string_view text, Tone tone, bool pulsing,
                       float phase) {
    KitContext* kit = current_kit_context();
    if (kit == nullptr) {
        return;
    }
    const Color tone_color = tone_text_color(palette, tone);
    const Color fill = mix_color(palette.surface, tone_color, palette.dark ? 0.15f : 0.09f);
    const Color outline = with_alpha(tone_color, palette.dark ? 62 : 46);
    const Painter painter = Painter::for_current_window();
    const LaidOutText label = layout_plain_text(painter, text, {FontFamily::Monospace, 11.0f});
    // An icon id of kIconCount or more means no icon, and its 16 points are left out.
    const bool has_icon = icon < kIconCount;
    // The 16 is 8 points of padding at either end; pulsing adds 13 for the dot. A 100-point label
    // with both comes to 100 + 16 + 29 = 145: the text starts at 37 and ends 8 points before the
    // edge.
    const float width = std::max(label.width + (has_icon ? 16.0f : 0.0f) + (pulsing ? 29.0f : 16.0f), 28.0f);
    const std::string salt = "##kavri-callout-" + std::string(text);
    const detail::Interaction it = detail::interact(*kit, detail::widget_ids(salt), width, 22.0f, ButtonSense::Hover);
    if (!it.visible) {
        return;
    }
    const Rect& r = it.response.rect;
    ImDrawList& list = painter.draw_list();
    // Keeps the painting inside the strip; the early return above comes before this push, so push
    // and pop stay paired.
    list.PushClipRect({r.left, r.top}, {r.right, r.bottom}, true);
    painter.fill_rect(r, CornerRadius::same(5), detail::faded(fill));
    painter.stroke_rect(r, CornerRadius::same(5), {1.0f, detail::faded(outline)}, StrokeSide::Inside);
    float x = r.left + 8.0f;
    const float cy = (r.top + r.bottom) / 2.0f;
    if (pulsing) {
        const float p = std::isfinite(phase) ? phase : 0.0f;
        // One pulse per whole unit of phase: e is 0 at phase 0, 1 at 0.5 and 0 again at 1. The
        // halo's radius follows from 3.0 to 4.4 and its alpha from 37.8 to 84, while the inner dot
        // stays the same size.
        const float e = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * p);
        const std::uint8_t halo = clamp_byte((0.55f * e + 0.45f) * 84.0f);
        painter.fill_circle({x + 3.5f, cy}, 3.0f + 1.4f * e, detail::faded(with_alpha(tone_color, halo)));
        painter.fill_circle({x + 3.5f, cy}, 2.3f, detail::faded(tone_color));
        x += 13.0f;
    }
    if (has_icon) {
        draw_icon(icon, painter, {x, cy - 6.0f, x + 12.0f, cy + 6.0f}, detail::faded(tone_color));
        x += 16.0f;
    }
    paint_text_galley(painter, x, cy - label.height / 2.0f, label, detail::faded(palette.text));
    list.PopClipRect();
}

}  // namespace kavri
