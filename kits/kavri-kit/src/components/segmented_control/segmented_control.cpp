/*
 * Shows a row of segments of which one is selected, and a thin vertical divider. Each segment's
 * natural width is measured first, and the control's final width is then shared out in those
 * proportions. Arrow, Home and End keys are handled before the segments are drawn, clicks while
 * they are drawn, and both write the caller's `selected` index. Focus belongs to the single
 * segments, whose ids derive from the control's id, and animation state is kept per segment.
 */
#include "kavri/components/segmented_control.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "components/finite_setter.hpp"
#include "dialogs/stage/segment_body.hpp"
#include "kavri/animation.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri {

namespace {

constexpr float kDisabledOpacity = 0.45f;

// Holds the palette by reference, so it must not outlive the palette of the call that builds it.
struct SegmentLook {
    const ThemePalette& palette;
    SegmentMetrics metrics;
    bool large;  // the Large size class: rounder corners
};

// The pill, icon and label of one segment, clipped to it; `opacity` fades a
// disabled segment.
void paint_segment(const Painter& painter, const SegmentLook& look, const Segment& segment, const Rect& rect,
                   float progress, bool selected, bool focused, float opacity) {
    const ThemePalette& p = look.palette;
    const auto fade = [&](Color c) { return scale_opacity(detail::faded(c), opacity); };
    ImGui::PushClipRect({rect.left, rect.top}, {rect.right, rect.bottom}, true);
    const CornerRadius pill = CornerRadius::same(look.large ? 5 : 4);
    if (progress > 0.0f) {
        // Fades multiply: the pill gets the general fade, the segment's opacity and the selection
        // progress, so at opacity 0.45 and progress 0.5 it keeps 0.225 of its strength.
        const auto pill_fade = [&](Color c) { return scale_opacity(fade(c), progress); };
        Shadow shadow = elevation_shadow(p.dark, 0);
        shadow.color = pill_fade(shadow.color);
        paint_shadow(painter, rect, pill, shadow);
        painter.fill_rect(rect, pill, pill_fade(p.dark ? mix_color(p.raised, p.control, 0.65f) : p.raised));
        const std::uint8_t white = p.dark ? 18 : 80;
        paint_inner_highlight(painter, rect, pill, pill_fade(Color{white, white, white, white}));
    }
    const Color content = selected || !segment.enabled ? p.text : p.weak_text;
    const bool has_icon = segment.icon != kNoIcon;
    // Segments are 4 lower than the control, so a control 24 high has segments of 20 with the 13.5
    // icon, and one 28 high has segments of 24 with the 15 icon.
    const float icon = rect.height() <= 21.0f ? 13.5f : 15.0f;
    const float icon_space = has_icon ? icon + 6.0f : 0.0f;
    // The label gets what the icon and a margin of 8 leave: a segment 80 wide with a 15 icon has
    // 80 - 21 - 8 = 51 for it. The lower limit of zero covers segments too narrow for that.
    const ElidedText label = layout_elided_text(painter, segment.label, {FontFamily::Proportional, look.metrics.label_size},
                                                std::max(rect.width() - icon_space - 8.0f, 0.0f));
    const float group = icon_space + label.text.width;
    float x = (rect.left + rect.right - group) / 2.0f;
    const float cy = (rect.top + rect.bottom) / 2.0f;
    if (has_icon) {
        draw_icon(segment.icon, painter, {x, cy - icon / 2.0f, x + icon, cy + icon / 2.0f}, fade(content));
        x += icon_space;
    }
    paint_text_galley(painter, x, cy - label.text.height / 2.0f, label.text, fade(content));
    ImGui::PopClipRect();
    if (focused) {
        // Drawn after the clip is popped. Moving the rectangle in by 0.75, half the stroke width,
        // makes the outside of the ring meet the segment's edge.
        painter.stroke_rect(rect.expanded(-0.75f), CornerRadius::same(5), {1.5f, detail::faded(p.accent)},
                            StrokeSide::Middle);
    }
}

}  // namespace

// Changes and returns its own copy, so the control passed in by the caller keeps its width.
SegmentedControl segmented_control_with_width(SegmentedControl control, float w) {
    detail::set_finite_at_least(control.width, w, 0.0f);
    return control;
}

SegmentMetrics segment_metrics(ButtonSize size, bool large_controls) {
    switch (size) {
    case ButtonSize::Small: return {24.0f, 12.0f};
    case ButtonSize::Medium: return {28.0f, 12.5f};
    case ButtonSize::Large: return {34.0f, 12.5f};
    case ButtonSize::Auto: break;
    }
    return large_controls ? SegmentMetrics{28.0f, 12.5f} : SegmentMetrics{24.0f, 12.0f};
}

float segment_label_width(const Painter& painter, std::string_view label, float size) {
    return measure_text_width(painter, label, {FontFamily::Proportional, size});
}

// `position` counts within the enabled segments, not all of them, and must be below `count`. At
// most one key is consumed per call, and an empty result means the selection stays. The check for
// zero also guards the modulo below.
std::optional<std::size_t> step_segment_selection(KitContext& context, std::size_t position, std::size_t count) {
    if (count == 0) {
        return std::nullopt;
    }
    InputEventList& events = context.events();
    if (events.consume_key_with(Key::Right, Modifiers::None)) {
        return (position + 1) % count;
    }
    if (events.consume_key_with(Key::Left, Modifiers::None)) {
        // Adding `count` first keeps the unsigned subtraction from wrapping: from 0 of 3 this
        // gives (3 + 0 - 1) % 3 = 2, the last one.
        return (count + position - 1) % count;
    }
    if (events.consume_key_with(Key::Home, Modifiers::None)) {
        return 0;
    }
    if (events.consume_key_with(Key::End, Modifiers::None)) {
        return count - 1;
    }
    return std::nullopt;
}

float sum_segment_widths(std::span<const float> widths) {
    // Negative zero leaves any added value unchanged, its sign included. An empty span returns it,
    // and it still compares equal to zero.
    float sum = -0.0f;
    for (const float w : widths) {
        sum += w;
    }
    return sum;
}

SegmentedResponse show_segmented_control(const SegmentedControl& control, std::size_t& selected,
                                         std::span<const Segment> segments) {
    KitContext* kit = current_kit_context();
    if (kit == nullptr) {
        return {};
    }
    const ThemePalette palette = resolve_ui_theme(*kit);
    const detail::WidgetIds ids = detail::widget_ids(control.id);
    const KitId control_id = ids.kit;
    const SegmentLook look{palette, segment_metrics(control.size, palette.large_controls),
                           control.size == ButtonSize::Large};
    const Painter painter = Painter::for_current_window();

    std::vector<float> natural;
    natural.reserve(segments.size());
    for (const Segment& s : segments) {
        // Room around the label, with 16 more for an icon. Labels 28 and 40 wide without icons
        // give 50 and 62.
        natural.push_back(segment_label_width(painter, s.label, look.metrics.label_size) +
                          (s.icon != kNoIcon ? 38.0f : 22.0f));
    }
    const float sum = sum_segment_widths(natural);
    const float available = ImGui::GetContentRegionAvail().x;
    // The extra 4 is the inset of 2 at both ends of the track. The width never exceeds the
    // available room, and NaN takes all of it.
    float width = control.width.value_or(sum + 4.0f);
    width = std::isnan(width) ? available : std::min(available, width);
    const detail::Interaction whole =
        detail::interact(*kit, ids, std::max(width, 4.0f), look.metrics.height, ButtonSense::Hover);
    SegmentedResponse out{whole.response, false};
    const Rect rect = out.response.rect;
    const auto paint_track = [&] {
        painter.fill_rect(rect, CornerRadius::same(look.large ? 7 : 6),
                          detail::faded(palette.dark ? mix_color(palette.window, palette.surface, 0.48f) : palette.surface));
    };
    // Without segments the empty track is still painted, and `selected` stays as it was.
    if (segments.empty()) {
        paint_track();
        return out;
    }

    // Keyboard steps over the enabled segments while one of them has the focus.
    std::vector<std::size_t> enabled;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].enabled) {
            enabled.push_back(i);
        }
    }
    if (detail::region_enabled()) {
        // Only the segment holding the focus takes keys, and the loop ends there. With segments 0,
        // 2 and 3 enabled and the focus on 2, `k` is 1; Right gives 2, which maps back to segment
        // 3.
        for (std::size_t k = 0; k < enabled.size(); ++k) {
            if (!kit->focus().has(detail::segment_id(control_id, enabled[k]))) {
                continue;
            }
            if (const auto to = step_segment_selection(*kit, k, enabled.size())) {
                const std::size_t index = enabled[*to];
                kit->focus().request(detail::segment_id(control_id, index));
                // A step that lands on the segment already selected, as with a single enabled one,
                // moves the focus but reports no change.
                out.changed = index != selected;
                selected = index;
            }
            break;
        }
    }

    paint_track();
    const float inner = std::max(rect.width() - 4.0f, 0.0f);
    float x = rect.left + 2.0f;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        // Natural widths act as shares, so segments shrink or grow together: 50 and 62 in an inner
        // width of 56 become 25 and 31.
        const float w = sum > 0.0f ? natural[i] / sum * inner : 0.0f;
        const Rect seg{x, rect.top + 2.0f, x + w, rect.bottom - 2.0f};
        x += w;
        const detail::Interaction it = detail::show_segment_body(*kit, control_id, i, seg, s.enabled);
        const KitResponse& r = it.response;
        if (r.clicked && s.enabled) {
            // A simulated click selects but leaves the focus alone. A real one takes the focus or
            // gives it up, depending on `focus_on_click`.
            if (!r.simulated_click) {
                if (!control.focus_on_click) {
                    kit->focus().surrender(r.id);
                } else if (!kit->focus().has(r.id)) {
                    kit->focus().request(r.id);
                }
            }
            if (selected != i) {
                selected = i;
                out.changed = true;
            }
            consume_activation_keys(*kit, r);
        }
        const bool is_selected = selected == i;
        kit->report_access_node({r.id, AccessRole::RadioButton, std::string(s.label), "", is_selected, r.enabled, seg});
        const float progress = animate_toggle(palette, *kit, r.id.with("selection"), is_selected, 0.16f,
                                              Easing::EaseOutCubic)
                                   .value;
        // The extra dimming is for a disabled segment in an enabled region; in a disabled region
        // this factor stays at 1.
        const bool dimmed = !s.enabled && detail::region_enabled();
        paint_segment(painter, look, s, seg, progress, is_selected, kit->focus().has(r.id) && s.enabled,
                      dimmed ? kDisabledOpacity : 1.0f);
    }
    return out;
}

void add_vertical_divider() {
    KitContext* kit = current_kit_context();
    if (kit == nullptr) {
        return;
    }
    const ThemePalette palette = resolve_ui_theme(*kit);
    const detail::Interaction it =
        detail::interact(*kit, detail::widget_ids("##kavri-divider"), 13.0f, 18.0f, ButtonSense::Hover);
    if (!it.visible) {
        return;
    }
    const Rect& r = it.response.rect;
    // Rounding down and adding a half centres the 1 wide line on a pixel column: a cell from 100
    // to 113 gives 106.5.
    const float cx = std::floor((r.left + r.right) / 2.0f) + 0.5f;
    Painter::for_current_window().line({cx, r.top + 1.0f}, {cx, r.bottom - 1.0f},
                                       {1.0f, detail::faded(palette.edge)});
}

}  // namespace kavri
