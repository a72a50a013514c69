/*
 * Draws a compact button that shows a title and the current pitch reading, with a dot coloured by
 * whether the note is in tune. The spec is turned into one text first, which serves both the
 * access report and the visible label, so the two cannot differ. Painting is skipped when the
 * button is out of view, while cursor, keys and tooltip are handled either way. No tuning state is
 * kept here; the reading comes from the spec on each call.
 */
#include "kavri_studio/tuner_button.hpp"

#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "components/finite_setter.hpp"
#include "kavri/access_reports.hpp"
#include "kavri/animation.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/tooltip.hpp"
#include "kavri/widget_interaction.hpp"

namespace kavri_studio {

namespace {

using kavri::ButtonSize;
using kavri::Color;
using kavri::Rect;
using kavri::detail::faded;

struct TunerMetrics {
    float height;
    float font_size;
    std::uint8_t radius;
};

TunerMetrics tuner_metrics(ButtonSize size, bool large_controls) {
    // Any value other than the three fixed sizes leaves the choice to the theme: medium with large
    // controls, small without. After this the default branch below stands for small.
    if (size != ButtonSize::Small && size != ButtonSize::Medium && size != ButtonSize::Large) {
        size = large_controls ? ButtonSize::Medium : ButtonSize::Small;
    }
    switch (size) {
        case ButtonSize::Large: return {34.0f, 13.5f, 6};
        case ButtonSize::Medium: return {28.0f, 13.0f, 5};
        default: return {24.0f, 12.0f, 5};
    }
}

// Treats a missing, infinite or NaN reading alike as no reading, so the text and the in-tune test
// need no checks of their own.
std::optional<float> finite_cents(const TunerButtonSpec& spec) {
    if (spec.cents && std::isfinite(*spec.cents)) {
        // Negative zero compares equal to zero and would pass the sign test in signed_cents,
        // giving "+-0" in the label.
        return *spec.cents == 0.0f ? 0.0f : *spec.cents;  // no "-0"
    }
    return std::nullopt;
}

// "+12", "-3.5": the shortest decimal form with its sign.
std::string signed_cents(float cents) {
    char buffer[32];
    // to_chars writes no terminating zero, so the string is built from the returned end. It writes
    // the minus itself, which is why only the plus is added by hand.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, cents).ptr;
    return (cents >= 0.0f ? "+" : "") + std::string(buffer, end);
}

std::string value_text(const TunerButtonSpec& spec) {
    // Without a note, detail and cents are ignored. With one, a detail replaces the cents: note
    // "A4" with -3.5 cents and no detail reads "A4 -3.5¢".
    if (!spec.note) {
        return "--";
    }
    std::string text(*spec.note);
    if (spec.detail) {
        text += " · ";
        text += *spec.detail;
    } else if (const auto cents = finite_cents(spec)) {
        text += " " + signed_cents(*cents) + "¢";
    }
    return text;
}

// An explicit state overrides the reading. Otherwise the limit is inclusive on both sides, so -5
// cents with a tolerance of 5 counts as in tune, and a note without a usable reading does not.
bool in_tune(const TunerButtonSpec& spec) {
    switch (spec.tune_state) {
        case TuneState::InTune: return true;
        case TuneState::OffPitch: return false;
        default: {
            const auto cents = finite_cents(spec);
            return cents && std::abs(*cents) <= spec.tolerance;
        }
    }
}

}  // namespace

// Works on its own copy of the spec and returns it, so the caller's original keeps its width.
TunerButtonSpec pitch_button_with_width(TunerButtonSpec spec, float width) {
    detail::set_finite_clamped(spec.width, width, 84.0f, 260.0f);
    return spec;
}

kavri::KitResponse show_tuner_button(const TunerButtonSpec& spec) {
    kavri::KitContext* kit = kavri::current_kit_context();
    if (kit == nullptr) {
        return {};
    }
    const kavri::ThemePalette p = kavri::resolve_ui_theme(*kit);
    const TunerMetrics m = tuner_metrics(spec.size, p.large_controls);
    const std::string text = std::string(spec.title) + " · " + value_text(spec);
    const kavri::detail::Interaction in = kavri::detail::interact(*kit, kavri::detail::widget_ids(spec.id_salt),
                                                                  spec.width, m.height, kavri::ButtonSense::ClickAndFocus);
    const kavri::KitResponse& r = in.response;
    kavri::report_button_info(*kit, r, text, spec.active);

    if (in.visible) {
        const float hover = kavri::animate_transition(0.1f, kavri::Easing::EaseOutCubic, *kit, r.id.with("tuner-hover"),
                                                      r.enabled && (r.hovered || r.focused) ? 1.0f : 0.0f,
                                                      p.reduced_motion, false)
                                .value;
        const Color base = spec.active ? kavri::mix_color(p.surface, p.accent, p.dark ? 0.22f : 0.14f) : p.window;
        // Even at full hover only 0.65 of the control colour is mixed in, so an active button
        // still differs from an inactive one.
        const Color fill = kavri::mix_color(base, p.control, 0.65f * hover);
        const Color border = spec.active ? p.accent : kavri::scale_linear(p.edge, p.dark ? 0.85f : 0.95f);
        const Rect& rect = r.rect;
        const kavri::CornerRadius radius = kavri::CornerRadius::same(m.radius);
        const float cy = (rect.top + rect.bottom) * 0.5f;

        const kavri::Painter painter = kavri::Painter::for_current_window();
        ImDrawList& list = painter.draw_list();
        // Intersected with the clip already in force, and popped at the end of this block; an
        // early return in between would leave the clip on the list.
        list.PushClipRect({rect.left, rect.top}, {rect.right, rect.bottom}, true);
        painter.fill_rect(rect, radius, faded(fill));
        painter.stroke_rect(rect, radius, {1.0f, faded(border)}, kavri::StrokeSide::Inside);
        if (spec.note) {
            const Color status = in_tune(spec) ? p.success : p.warning;
            painter.fill_circle({rect.left + 11.0f, cy}, 5.0f, faded(kavri::scale_linear(status, 0.24f)));
            painter.fill_circle({rect.left + 11.0f, cy}, 3.0f, faded(status));
        } else {
            painter.fill_circle({rect.left + 11.0f, cy}, 3.0f, faded(p.weak_text));
        }
        // The text starts 19 from the left edge, or 35 with an icon: the icon takes 12 and leaves
        // a gap of 4.
        float x = rect.left + 19.0f;
        if (spec.icon != kavri::kNoIcon) {
            kavri::draw_icon(spec.icon, painter, {rect.left + 19.0f, cy - 6.0f, rect.left + 31.0f, cy + 6.0f},
                             faded(spec.active ? p.accent_text : p.weak_text));
            x += 16.0f;
        }
        const kavri::ElidedText label = kavri::layout_elided_text(
            painter, text, {kavri::FontFamily::Proportional, m.font_size}, std::max(rect.right - 8.0f - x, 16.0f));
        kavri::paint_text_galley(painter, x, cy - label.text.height * 0.5f, label.text,
                                 faded(spec.active || spec.note ? p.text : p.weak_text));
        // Drawn after the label and inset by 0.75, so the ring stays inside the clip rect.
        if (r.focused) {
            painter.stroke_rect(rect.expanded(-0.75f), radius, {1.5f, faded(p.accent)}, kavri::StrokeSide::Inside);
        }
        list.PopClipRect();
    }
    if (r.hovered && r.enabled) {
        kit->set_cursor_role(kavri::CursorRole::PointingHand);
    }
    kavri::consume_activation_keys(*kit, r);
    // The tooltip also appears on a disabled button, unlike the pointing hand above.
    if (r.hovered && spec.hover_text) {
        kavri::show_tooltip_text(*spec.hover_text);
    }
    return r;
}

}  // namespace kavri_studio
