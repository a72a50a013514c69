/*
 * Runs one frame of a horizontal fader: it claims a rectangle, turns pointer and key input into a
 * candidate value, writes that to the caller's variable, reports the widget and paints it. The
 * candidate goes through the pointer step first and the key step second, so keys build on the
 * pointer's result. Without a usable range the fader is still drawn but takes no clicks, keys or
 * focus.
 */
#include "kavri/components/fader.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "kavri/accessibility.hpp"
#include "kavri/buttons.hpp"
#include "kavri/components/widget_info.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"

namespace kavri {

namespace {

constexpr float kTrackInset = 6.0f;
constexpr double kFineFactor = 0.15;

// The value the fader shows for `stored`.
float shown_value(const std::optional<NumericRange>& range, float stored) {
    // The replacement for a NaN or infinity is for display only; nothing is written back from
    // here.
    if (std::isfinite(stored)) return stored;
    return range ? static_cast<float>(clamp_into_range(*range, stored)) : 0.0f;
}

// Maps the latest pointer x to a fraction of the track and then to a value. With the track at 106
// and 200 wide, x = 156 gives 0.25, and a pointer past either end is held at that end. Without a
// pointer position there is no candidate. The width must not be zero.
std::optional<float> absolute_value(const KitContext& context, const NumericRange& range, float track_left,
                                    float track_width) {
    const auto at = latest_pointer_position(context);
    if (!at) return std::nullopt;
    const double t = std::clamp((static_cast<double>(at->x) - track_left) / track_width, 0.0, 1.0);
    return range_from_normalized(range, t);
}

}  // namespace

// The order of the cases matters: the second press of a double press also holds the button, so the
// reset is tested before the drag.
std::optional<float> fader_pointer_value(const FaderSpec& spec, KitContext& context, const KitResponse& response,
                                         const NumericRange& range, float track_left, float track_width,
                                         std::optional<float> so_far) {
    const auto double_press = context.events().double_press_position(PointerButton::Primary);
    if (double_press && response.rect.contains(*double_press)) {
        // With no default the press is swallowed here, so it doesn't move the thumb to the
        // pointer.
        if (!spec.default_value) return so_far;
        return clamp_to_range(range, *spec.default_value);
    }
    if (response.held) {
        const ImGuiIO& io = ImGui::GetIO();
        if (io.KeyShift) {
            // Shift drags are relative: this frame's movement is scaled down and added to the
            // current value. Moving 20 points on a 200-point track shifts the value by 0.1 * 0.15
            // = 0.015 of the range.
            const double offset = io.MouseDelta.x / track_width * kFineFactor;
            return range_offset_by_fraction(range, spec.value.get(), offset);
        }
        return absolute_value(context, range, track_left, track_width);
    }
    // A simulated click says nothing about where the pointer is, so it must not set the value from
    // the pointer position.
    if (response.clicked && !response.simulated_click) {
        return absolute_value(context, range, track_left, track_width);
    }
    return so_far;
}

std::optional<float> fader_key_value(const FaderSpec& spec, KitContext& context, const KitResponse& /*response*/,
                                     const NumericRange& range, std::optional<float> so_far) {
    const auto step = read_key_step(context.events());
    if (!step) return so_far;
    // A step of size 5 or more selects an end of the range; smaller steps are fractions of the
    // range, added to the pointer's candidate if there is one.
    if (*step <= -5.0) return range.min_f32;
    if (*step >= 5.0) return range.max_f32;
    return range_offset_by_fraction(range, so_far.value_or(spec.value.get()), *step);
}

KitResponse show_fader(KitContext& context, const FaderSpec& spec) {
    const ThemePalette palette = resolve_ui_theme(context);
    const detail::WidgetIds ids = detail::widget_ids(spec.id_source);
    const std::optional<NumericRange> range = numeric_range_new(spec.min, spec.max);
    float& value = spec.value.get();

    const float available = ImGui::GetContentRegionAvail().x;
    const float desired = spec.width && std::isfinite(*spec.width) ? *spec.width : available;
    // The minimum is applied last, so it wins even when less space is available and the fader then
    // overflows.
    const float width = std::max(kFaderMinWidth, std::min(desired, available));
    const detail::Interaction in =
        detail::interact(context, ids, width, kFaderHeight, range ? ButtonSense::ClickAndFocus : ButtonSense::Hover);
    KitResponse r = in.response;
    const bool ui_enabled = r.enabled;
    r.enabled = ui_enabled && range.has_value();
    const float track_left = r.rect.left + kTrackInset;
    // At least 20 points, which keeps the divisions by the track width away from zero.
    const float track_width = std::max(r.rect.right - kTrackInset, track_left + 20.0f) - track_left;

    if (!range) {
        // A fader may lose its range while it has the focus, so the focus is given up here.
        context.focus().surrender(ids.kit);
        r.focused = false;
    } else if (ui_enabled) {
        // Focus is taken on the press, not only on the completed click; setting the flag by hand
        // lets the key step run in this same frame.
        if (r.clicked || (r.held && ImGui::IsMouseClicked(ImGuiMouseButton_Left))) {
            context.focus().request(ids.kit);
            r.focused = true;
        }
        std::optional<float> next = fader_pointer_value(spec, context, r, *range, track_left, track_width, {});
        if (r.focused) {
            next = fader_key_value(spec, context, r, *range, next);
        }
        r.changed = update_if_changed(value, next);
    }

    // Read after the update, so the text, the access node and the painting agree on this frame's
    // value.
    const float shown = shown_value(range, value);
    const std::string value_text = format_numeric_value(shown, spec.decimals, spec.unit, spec.bipolar, spec.formatter);
    context.report_access_node({ids.kit, AccessRole::Slider, std::string(spec.label), value_text, false, r.enabled, r.rect});
    // No number in the record: the node keeps the value text the fader shows.
    report_widget_info(context, r,
                       {WidgetRole::Slider, r.enabled, {}, {},
                        spec.label.empty() ? std::nullopt : std::optional<std::string>(spec.label)});

    if (in.visible) {
        FaderLook look;
        look.rect = r.rect;
        look.track_left = track_left;
        look.track_width = track_width;
        look.range = range;
        look.label = spec.label;
        look.shown = shown;
        // Both values are passed on: the thumb is placed from the stored one, the text comes from
        // the shown one.
        look.stored = value;
        look.decimals = spec.decimals;
        look.unit = spec.unit;
        look.bipolar = spec.bipolar;
        // Borrowed from the spec, which outlives the paint call below.
        look.formatter = &spec.formatter;
        look.default_value = spec.default_value;
        look.hovered = r.hovered;
        look.dragged = r.held && r.enabled;
        look.focused = r.focused;
        paint_fader(Painter::for_current_window(), palette, look);
    }
    return r;
}

}  // namespace kavri
