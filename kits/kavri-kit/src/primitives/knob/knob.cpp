#include "kavri/knob.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "kavri/accessibility.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/theme.hpp"
#include "knob_paint.hpp"
#include "kavri/tooltip.hpp"
#include "kavri/widget_interaction.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri {

namespace {

// Points of drag per span: a 150-point upward drag sweeps the whole range.
constexpr double kDragFactor = 1.0 / 150.0;
constexpr double kFineDragFactor = 1.0 / 1500.0;

// One key of this frame on a focused knob: the new value, or none.
std::optional<float> keyboard_value(InputEventList& events, const NumericRange& range, float from) {
    const auto step = read_key_step(events);
    return step ? range_offset_by_fraction(range, from, *step) : std::nullopt;
}

}  // namespace

KnobSpec knob_reset_value(KnobSpec spec, float value) {
    if (std::isfinite(value)) {
        spec.default_value = value;
    }
    return spec;
}

KnobSpec knob_decimals(KnobSpec spec, unsigned n) {
    spec.decimals = std::min(n, 18u);
    return spec;
}

KnobSpec knob_diameter(KnobSpec spec, float points) {
    if (std::isfinite(points)) {
        spec.diameter = std::clamp(points, kKnobMinDiameter, kKnobMaxDiameter);
    }
    return spec;
}

KnobCell knob_cell(const KnobSpec& spec) {
    const float label_height = spec.label.empty() ? 0.0f : spec.tall_label ? 28.0f : 15.0f;
    return {std::max(22.0f + spec.diameter, 64.0f), spec.diameter + label_height + 6.0f + 15.0f, label_height};
}

KitResponse show_knob(const KnobSpec& spec) {
    KitContext* kit = current_kit_context();
    if (kit == nullptr) {
        return {};
    }
    const ThemePalette palette = resolve_ui_theme(*kit);
    const std::optional<NumericRange> range = numeric_range_new(spec.min, spec.max);
    const KnobCell cell = knob_cell(spec);
    float& value = spec.value.get();

    detail::WidgetIds ids;
    if (spec.id_salt) {
        ids = detail::widget_ids(*spec.id_salt);
    } else {
        const ImGuiID id = ImGui::GetID(static_cast<const void*>(&value));
        ids = {id, KitId::of("kavri-widget").with(std::uint64_t{id})};
    }
    const detail::Interaction in =
        detail::interact(*kit, ids, cell.width, cell.height, range ? ButtonSense::ClickAndFocus : ButtonSense::Hover);
    KitResponse r = in.response;
    const bool ui_enabled = r.enabled;
    r.enabled = ui_enabled && range.has_value();
    bool dragged = false;

    if (!range) {
        kit->focus().surrender(ids.kit);
        r.focused = false;
    } else if (ui_enabled) {
        const ImGuiIO& io = ImGui::GetIO();
        const bool pressed_now = r.held && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
        if (r.clicked || pressed_now) {
            kit->focus().request(ids.kit);
            r.focused = true;
        }
        std::optional<float> next;
        const auto double_press = kit->events().double_press_position(PointerButton::Primary);
        if (double_press && r.rect.contains(*double_press) && spec.default_value && std::isfinite(*spec.default_value)) {
            next = static_cast<float>(clamp_into_range(*range, *spec.default_value));
        } else if (r.held) {
            dragged = true;
            kit->set_cursor_role(CursorRole::VerticalResize);
            if (!pressed_now) {
                const double factor = io.KeyShift ? kFineDragFactor : kDragFactor;
                const double delta = factor * (0.35 * io.MouseDelta.x - io.MouseDelta.y);
                if (const RangeStep step = step_in_range(*range, value, delta); step.changed) {
                    next = step.value;
                }
            }
        }
        if (r.focused && !io.KeyCtrl && !io.KeyAlt && !io.KeySuper) {
            if (const auto key_value = keyboard_value(kit->events(), *range, next.value_or(value))) {
                next = key_value;
            }
        }
        // 0 and -0 compare equal; a stored NaN differs from every value.
        if (next && std::isfinite(*next) && !(*next == value)) {
            value = *next;
            r.changed = true;
        }
    }

    const float shown = range ? static_cast<float>(clamp_into_range(*range, value)) : 0.0f;
    const std::string value_text = format_numeric_value(std::isfinite(value) ? value : shown, spec.decimals, spec.unit,
                                                        spec.bipolar, spec.formatter);
    kit->report_access_node(
        {ids.kit, AccessRole::Slider, std::string(spec.label.empty() ? value_text : spec.label), value_text, false,
         r.enabled, r.rect});

    if (in.visible) {
        detail::KnobLook look;
        look.cell = r.rect;
        look.diameter = spec.diameter;
        look.label_height = cell.label_height;
        look.position = range ? range_to_normalized(*range, value) : 0.5f;
        look.anchor = range ? range_zero_position(*range) : 0.5f;
        look.bipolar = spec.bipolar;
        look.hovered = r.hovered;
        look.dragged = dragged;
        look.focused = r.focused;
        look.enabled = r.enabled;
        look.ui_enabled = ui_enabled;
        look.label = spec.label;
        look.tall_label = spec.tall_label;
        look.text_width = spec.text_width.value_or(cell.width);
        look.value_text = value_text;
        const bool cut = detail::paint_knob(Painter::for_current_window(), palette, look);
        if (cut && r.hovered) {
            show_tooltip_text(spec.label);
        }
    }
    return r;
}

}  // namespace kavri
