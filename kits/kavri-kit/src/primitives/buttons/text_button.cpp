/*
 * Measures, fits and paints the text button, and defines the fill, frame and focus colours that
 * the icon button also uses. The width query, the label fitter and the paint call share one layout
 * function, so their results agree for the same spec, window and available width. Painting runs
 * from the left with dot, leading icon and clipped label, while the trailing icon and the shortcut
 * are placed from the right edge. The layout must be taken before the interaction step, which
 * moves the cursor.
 */
#include <imgui.h>

#include <cmath>

#include "button_widget.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"

namespace kavri {

namespace {

bool kind_in(ButtonKind kind, std::initializer_list<ButtonKind> kinds) {
    for (const ButtonKind k : kinds) {
        if (k == kind) {
            return true;
        }
    }
    return false;
}

// The inner highlight's premultiplied white alpha, or 0 for none.
std::uint8_t highlight_alpha(ButtonKind kind, bool dark, std::uint8_t secondary_light) {
    // The light value for Secondary comes from the caller, as the text button and the icon button
    // pass different strengths.
    if (kind == ButtonKind::Primary || kind == ButtonKind::Destructive) {
        return dark ? 24 : 36;
    }
    if (kind == ButtonKind::Secondary) {
        return dark ? 14 : secondary_light;
    }
    return 0;
}

// `left` is an edge but `cy` is a centre, so a caller that holds a centre x subtracts half the box
// first.
Rect icon_square(float left, float cy, float box) { return {left, cy - box / 2.0f, left + box, cy + box / 2.0f}; }

}  // namespace

namespace detail {

// The pressed or eased fill of a button.
Color button_fill(const ButtonColors& colors, const ThemePalette& palette, const KitResponse& r, float hover) {
    // A press skips the eased mix and shows at once, even when the hover progress is still near 0.
    // An opaque channel of 100 becomes 92 on a dark palette, shaded toward black, and 112 on a
    // light one, shaded toward white.
    if (r.enabled && r.held) {
        return shade_color(colors.hover, palette.dark, 0.08f);
    }
    return mix_color(colors.rest, colors.hover, hover);
}

void paint_button_frame(const Painter& painter, const Rect& rect, CornerRadius radius, Color fill, ButtonKind kind,
                        const ThemePalette& palette, bool enabled, bool shadow, std::uint8_t secondary_highlight) {
    if (fill.a == 0) {
        return;
    }
    // The shadow goes down before the fill, which then covers the part beneath the button.
    if (enabled && shadow && kind_in(kind, {ButtonKind::Primary, ButtonKind::Secondary, ButtonKind::Destructive})) {
        const Shadow s = palette.dark ? Shadow{0, 1, 4, 0, Color{0, 0, 0, 64}} : Shadow{0, 1, 3, 0, Color{0, 0, 0, 13}};
        paint_shadow(painter, rect, radius, s);
    }
    painter.fill_rect(rect, radius, faded(fill));
    if (enabled) {
        if (const std::uint8_t a = highlight_alpha(kind, palette.dark, secondary_highlight); a != 0) {
            // The colour is premultiplied, so faint white has the alpha value in all four
            // channels; 255 in the colour channels would paint far too bright.
            paint_inner_highlight(painter, rect, radius, Color{a, a, a, a});
        }
    }
}

Color focus_color(const ThemePalette& palette, ButtonKind kind) {
    return kind_in(kind, {ButtonKind::Primary, ButtonKind::Destructive}) ? palette.text : palette.accent;
}

}  // namespace detail

namespace {

// What a text button lays out in the current window: its label and shortcut
// texts and its measures.
struct TextButtonLayout {
    // Kept with the layout because painting needs the same pad, icon box and height that the
    // measuring used.
    ButtonMetrics metrics;
    LaidOutText label;
    LaidOutText shortcut;
    ButtonLayout layout;
};

TextButtonLayout layout_text_button(const Painter& painter, const ButtonSpec& spec, bool large_controls) {
    const ButtonMetrics m = text_button_metrics(spec.size, large_controls);
    // Text after "##" takes no room, and a label such as "##id" is measured as having none.
    const std::string_view shown = detail::display_label(spec.label);
    const LaidOutText label = layout_plain_text(painter, shown, {FontFamily::Button, m.label_size});
    const std::string shortcut_text = spec.shortcut ? format_shortcut_text(*spec.shortcut) : std::string();
    const LaidOutText shortcut = layout_plain_text(painter, shortcut_text, {FontFamily::Proportional, 11.0f});
    // Icon numbers from kIconCount up mean no icon, here and in the paint code. The available
    // width is read from the window at the time of the call, so the result depends on where the
    // cursor stands.
    const ButtonLayout layout = measure_text_button({
        .has_label = !shown.empty(),
        .has_dot = spec.dot_tone != Tone::None,
        .has_leading_icon = spec.leading_icon < kIconCount,
        .has_trailing_icon = spec.trailing_icon < kIconCount,
        .label_width = label.width,
        .has_shortcut = spec.shortcut.has_value(),
        .shortcut_width = shortcut.width,
        .icon_box = m.icon_box,
        .pad = m.pad,
        .min_width = spec.min_width,
        .fill_width = spec.fill_width,
        .height = m.height,
        .available_width = ImGui::GetContentRegionAvail().x,
    });
    return {m, label, shortcut, layout};
}

}  // namespace

// Without a kit context this still measures, using the metrics for normal controls.
float text_button_width(const ButtonSpec& spec) {
    const KitContext* kit = current_kit_context();
    const bool large = kit != nullptr && resolve_ui_theme(*kit).large_controls;
    return layout_text_button(Painter::for_current_window(), spec, large).layout.width;
}

// Lets a button change its label without changing size. With a minimum of 60 and labels whose
// buttons measure 72 and 85, the minimum becomes 85. Icons and shortcut count, since each trial
// copies the spec; the spec's own label counts only if it is in the list.
ButtonSpec keep_width_for_labels(ButtonSpec spec, std::initializer_list<std::string_view> labels) {
    float widest = spec.min_width;
    for (std::string_view label : labels) {
        ButtonSpec other = spec;
        other.label = label;
        widest = std::fmax(widest, text_button_width(other));
    }
    spec.min_width = widest;
    return spec;
}

// Shortens a label to what a button of `max_width` can hold, by taking off the width of everything
// around the text. With a limit of 120 and a face of 32, the label gets 88.
ElidedText fit_button_label(const ButtonSpec& spec, std::string_view label, float max_width) {
    const KitContext* kit = current_kit_context();
    const bool large = kit != nullptr && resolve_ui_theme(*kit).large_controls;
    const Painter painter = Painter::for_current_window();
    // This must be the font that layout_text_button gives the label, or the subtraction below
    // would leave a wrong face width.
    const TextFont font{FontFamily::Button, text_button_metrics(spec.size, large).label_size};
    // The face around a label: a button with "…" less the width of "…".
    ButtonSpec probe = spec;
    // The probe needs some visible text, because an empty label would be measured as a button
    // without one.
    probe.label = "\u2026";
    // A minimum width left in place could widen the probe and make the face look larger than it
    // is.
    probe.min_width = 0.0f;
    const float face = layout_text_button(painter, probe, large).layout.width - measure_text_width(painter, "\u2026", font);
    // A limit smaller than the face leaves 0 for the text, not a negative width.
    return layout_elided_text(painter, label, font, std::fmax(max_width - face, 0.0f));
}

KitResponse show_text_button(const ButtonSpec& spec) {
    KitContext* kit = current_kit_context();
    if (kit == nullptr) {
        return {};
    }
    const ThemePalette palette = resolve_ui_theme(*kit);
    const bool enabled = detail::region_enabled();
    const ButtonColors colors = button_colors(palette, spec.kind, spec.active);
    // These kinds keep their own text colour when disabled, while the others switch to the weak
    // text. The style's alpha is applied on top in both cases.
    const bool keeps_color = kind_in(spec.kind, {ButtonKind::Secondary, ButtonKind::Ghost, ButtonKind::Danger});
    const Color text_color = enabled || keeps_color ? colors.text : palette.weak_text;

    const Painter painter = Painter::for_current_window();
    const std::string_view shown = detail::display_label(spec.label);
    // Laid out before the interaction step, because the layout reads the width available at the
    // cursor.
    const auto [m, label, shortcut, layout] = layout_text_button(painter, spec, palette.large_controls);
    const bool has_leading = spec.leading_icon < kIconCount;
    const bool has_trailing = spec.trailing_icon < kIconCount;

    // The whole label forms the id, so "Save##1" and "Save##2" are separate buttons that both read
    // "Save". A label that changes between passes also changes the id, and with it the focus and
    // hover state.
    const detail::Interaction it = detail::interact(*kit, detail::widget_ids(spec.label.empty() ? "##kavri-button" : spec.label),
                                                    layout.width, m.height, spec.sense);
    KitResponse r = it.response;
    kit->report_access_node({r.id, AccessRole::Button, std::string(shown), "", spec.active, enabled, r.rect});
    if (it.visible) {
        const float t = detail::hover_progress(*kit, palette, r.id, enabled && (r.hovered || r.focused));
        const Color fill = detail::button_fill(colors, palette, r, t);
        const CornerRadius radius = CornerRadius::same(spec.size == ButtonSize::Large ? 6 : 5);
        const Rect& rect = r.rect;
        ImDrawList& list = painter.draw_list();
        // Passing true intersects with the clip already in force. Each push in this block needs
        // its pop before the end, or the clip would leak into whatever is drawn next.
        list.PushClipRect({rect.left, rect.top}, {rect.right, rect.bottom}, true);
        detail::paint_button_frame(painter, rect, radius, fill, spec.kind, palette, enabled, true, 90);

        const Color ink = detail::faded(text_color);
        const float cy = (rect.top + rect.bottom) / 2.0f;
        // A stretched button with something at its right end starts its label at the left;
        // otherwise the content is centred.
        const bool left_aligned = spec.fill_width && (spec.shortcut || has_trailing);
        const float nudge = has_leading && !shown.empty() && !has_trailing ? -1.0f : 0.0f;
        // Centring never goes left of the inset. In a button from 0 to 200 with an inset of 12,
        // content 80 wide starts at 60, while content 190 wide starts at 12 instead of 5.
        float x = left_aligned ? rect.left + layout.left_inset
                               : std::fmax(rect.left + layout.left_inset,
                                           (rect.left + rect.right) / 2.0f - layout.content_width / 2.0f + nudge);
        if (spec.dot_tone != Tone::None) {
            // The dot shows its tone only on the kinds that keep their colour; on the others it
            // follows the text colour.
            const Color dot = keeps_color ? tone_dot_color(palette, spec.dot_tone) : text_color;
            painter.fill_circle({x + 3.5f, cy}, 3.2f, detail::faded(dot));
            x += 13.0f;
        }
        if (has_leading) {
            draw_icon(spec.leading_icon, painter, icon_square(x, cy, m.icon_box), ink);
            x += layout.leading_space;
        }
        // The label's room ends where the layout measured it: the right inset is
        // narrower than the pad beside a trailing icon.
        const float limit = std::fmax(x, rect.right - layout.right_inset - layout.trailing_space - layout.shortcut_space);
        list.PushClipRect({x, rect.top}, {limit, rect.bottom}, true);
        paint_text_galley(painter, x, cy - label.height / 2.0f, label, ink);
        list.PopClipRect();
        const float cursor = std::fmin(x + layout.content_width, limit);
        float shortcut_right = rect.right - m.pad;
        if (has_trailing) {
            float centre = rect.right - m.pad - m.icon_box / 2.0f;
            // Without stretching, the icon gives up its right pad before it overlaps the label:
            // its left edge stays at `cursor` or beyond.
            if (!spec.fill_width) {
                centre = std::fmax(centre, cursor + m.icon_box / 2.0f);
            }
            draw_icon(spec.trailing_icon, painter, icon_square(centre - m.icon_box / 2.0f, cy, m.icon_box), ink);
            shortcut_right = centre - m.icon_box / 2.0f - 6.0f;
        }
        if (spec.shortcut) {
            // Right aligned, but at least 6 past the label's end. With a right limit of 188, a
            // width of 30 and the cursor at 120, it starts at max(158, 126) = 158.
            const float sx = std::fmax(shortcut_right - shortcut.width, cursor + 6.0f);
            paint_text_galley(painter, sx, cy - shortcut.height / 2.0f, shortcut, scale_channels(ink, 0.72f));
        }
        if (r.focused) {
            detail::paint_focus_outline(painter, rect, radius, detail::focus_color(palette, spec.kind));
        }
        list.PopClipRect();
    }
    // Outside the visibility check, because a clipped button can still hold focus and be
    // activated.
    consume_activation_keys(*kit, r);
    return r;
}

KitResponse add_text_button_enabled(bool enabled, const ButtonSpec& spec) {
    return detail::with_enabled(enabled, [&] { return show_text_button(spec); });
}

}  // namespace kavri
