/*
 * Draws a foot-switch style button with an LED bar and returns the raw interaction. The on state
 * belongs to the caller: a click changes nothing here, so the caller has to flip `spec.on` before
 * a later pass shows it. Interaction and the access report run first, then two eased values, one
 * for hover and one for the lit state, together with the breathing phase decide how the bar is
 * painted. Out of view, the call ends before the animations are advanced.
 */
#include "kavri_studio/stomp_switch.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "components/studio_ids.hpp"
#include "kavri/access_reports.hpp"
#include "kavri/animation.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/painter.hpp"
#include "kavri/theme.hpp"
#include "kavri/tooltip.hpp"

namespace kavri_studio {

namespace {

using kavri::Color;
using kavri::CornerRadius;
using kavri::Rect;
using kavri::detail::faded;

// Below this level the bar is painted as unlit, so the last trace of a fade-out does not keep the
// glow layers alive.
constexpr float kLitThreshold = 0.02f;

// Eases towards 1 while `on` holds and back to 0 afterwards. Each use needs its own id, since the
// running value is kept under it.
float transition(kavri::KitContext& kit, kavri::KitId id, bool on, float seconds, bool reduced_motion) {
    return kavri::animate_transition(seconds, kavri::Easing::EaseOutCubic, kit, id, on ? 1.0f : 0.0f, reduced_motion,
                                     false)
        .value;
}

Rect centred(const Rect& in, float width, float height) {
    const float cx = (in.left + in.right) * 0.5f;
    const float cy = (in.top + in.bottom) * 0.5f;
    return {cx - width * 0.5f, cy - height * 0.5f, cx + width * 0.5f, cy + height * 0.5f};
}

}  // namespace

kavri::KitResponse show_stomp_switch(const StompSwitchSpec& spec) {
    kavri::KitContext* kit = kavri::current_kit_context();
    if (kit == nullptr) {
        return {};
    }
    const kavri::ThemePalette p = kavri::resolve_ui_theme(*kit);
    const kavri::KitId id = detail::ui_scoped_id(spec.id_source);
    const kavri::detail::Interaction in = kavri::detail::interact(*kit, detail::ids_of(id), spec.width, spec.height,
                                                                  kavri::ButtonSense::ClickAndFocus);
    const kavri::KitResponse& r = in.response;
    kavri::report_button_info(*kit, r, spec.label, spec.on);
    if (r.hovered) {
        kit->set_cursor_role(kavri::CursorRole::PointingHand);
        if (const std::string_view tip = spec.hover_text.value_or(spec.label); !tip.empty()) {
            kavri::show_tooltip_text(tip);
        }
    }
    if (!in.visible) {
        return r;
    }

    const Color led = spec.led_color.value_or(p.accent);
    const float hover = transition(*kit, id.with("hoverlitled"), r.hovered, 0.1f, p.reduced_motion);
    const float lit = transition(*kit, id.with("litled"), spec.on, 0.16f, p.reduced_motion);
    const bool breathing = spec.on && spec.live && spec.breathe && !p.reduced_motion;
    const float phase = kavri::cycle_phase(spec.breathe_period, *kit, id.with("led"), p.reduced_motion, breathing);
    // Swings between 0.68 and 1.0: phase 0 gives 0.84, a quarter cycle 1.0 and three quarters
    // 0.68. Without breathing the factor is 1, so the LED stays at full strength.
    const float breath = breathing ? 0.84f + 0.16f * std::sin(2.0f * std::numbers::pi_v<float> * phase) : 1.0f;

    const kavri::Painter painter = kavri::Painter::for_current_window();
    // The press shifts only what is painted; the interaction rect stays where it was.
    const Rect body = r.rect.translated(0.0f, r.held ? 0.8f : 0.0f);
    const Color fill = spec.on ? kavri::blend_channels(p.raised, led, p.dark ? 0.18f : 0.11f) : p.raised;
    const Color border = (r.hovered || r.focused) ? kavri::scale_linear(led, 0.88f)
                         : spec.on               ? kavri::scale_linear(led, 0.52f)
                                                 : p.edge;
    const CornerRadius radius = CornerRadius::same(spec.corner_radius);
    painter.fill_rect(body, radius, faded(fill));
    painter.stroke_rect(body, radius, {1.0f, faded(border)}, kavri::StrokeSide::Inside);

    // The highlight along the top edge starts past the rounded corners, and is left out when the
    // two insets use up the whole width, as with radius 8 on a body 16 wide.
    const float m = std::max<float>(spec.corner_radius, 5.0f);
    if (body.width() > 2.0f * m) {
        const std::uint8_t white = p.dark ? 24 : 125;
        painter.line({body.left + m, body.top + 1.0f}, {body.right - m, body.top + 1.0f},
                     {1.0f, faded(Color{white, white, white, white})});
    }

    // The bar keeps a margin inside the body whatever the spec asks for: a 60 wide LED on a 40
    // wide body becomes 32. The floors of 4 and 2 keep it from vanishing on a tiny switch.
    const Rect bar = centred(body, std::min(spec.led_width, std::max(body.width() - 8.0f, 4.0f)),
                             std::min(spec.led_height, std::max(body.height() - 6.0f, 2.0f)));
    // The LED breathes while its module runs: apart from the still switch around it.
    kavri::paint_apart(painter, [&] {
        if (lit > kLitThreshold) {
            const float e = lit * breath;
            // At full brightness the halo strength is 0.58 when live and 0.26 otherwise. The
            // layers go from widest to narrowest, since each is painted over the one before.
            const float g = std::clamp(e * (spec.live ? 0.58f : 0.26f), 0.0f, 0.68f);
            painter.fill_rect(bar.expanded(4.0f), CornerRadius::same(5), faded(kavri::scale_linear(led, 0.22f * g)));
            painter.fill_rect(bar.expanded(1.8f), CornerRadius::same(3), faded(kavri::scale_linear(led, 0.52f * g)));
            painter.fill_rect(bar, CornerRadius::same(2), faded(kavri::blend_channels(p.edge, led, e)));
            const Rect shine = centred(bar, std::max(0.56f * bar.width(), 3.0f), std::max(0.36f * bar.height(), 1.2f));
            painter.fill_rect(shine, CornerRadius::same(1),
                              faded(kavri::scale_linear(Color::rgb(0xFFFFFF), 0.72f * e)));
        } else {
            // Hovering an unlit switch hints at the LED colour, mixing in at most 0.42 of it.
            const Color rest = hover > 0.0f ? kavri::blend_channels(p.edge, led, 0.42f * hover) : p.edge;
            painter.fill_rect(bar, CornerRadius::same(2), faded(rest));
        }
    });
    return r;
}

}  // namespace kavri_studio
