/*
 * Runs one frame of a rotary knob: it reads the pointer, keys, wheel or a typed number, writes the
 * caller's float, then reports and paints the result. show_knob keeps nothing in the spec between
 * frames; the open text field and the time of the last wheel turn live in UI memory under ids
 * derived from the knob's own. An open field is handled before the knob's interaction, and its
 * parsed number then joins the other inputs as a candidate value. The candidates are resolved in
 * order and stored in one place, which also sets the changed flag.
 */
#include "kavri/knob.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "dialogs/stage/search_field_editor.hpp"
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
// With Shift held, the same sweep takes 1500 points.
constexpr double kFineDragFactor = 1.0 / 1500.0;

// One key of this frame on a focused knob: the new value, or none.
std::optional<float> keyboard_value(InputEventList& events, const NumericRange& range, float from) {
    // The key is consumed even when the range has no span and no value comes back.
    const auto step = read_key_step(events);
    return step ? range_offset_by_fraction(range, from, *step) : std::nullopt;
}

// The wheel's fraction of the span per line, as the arrow keys step.
constexpr double kWheelStep = 0.01;
constexpr double kFineWheelStep = 0.002;
// Must equal the last 15 points that knob_cell adds to the height, or the field and the
// double-press area drift off the text.
constexpr float kValueRowHeight = 15.0f;  // the value text's row at the cell's bottom
constexpr float kFieldTextSize = 11.0f;

std::string_view trim_spaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // A non-blank character exists here, so the backward search cannot fail.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // The four-iterator form returns false for different lengths. Bytes outside A-Z are compared
    // as they are, so a unit with non-ASCII letters must match them exactly.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The leading number of `text` ("+", "-" or U+2212 before it, "," or "." as
// the point) and where it ends; none without digits.
std::optional<std::pair<float, std::size_t>> leading_number(std::string_view text) {
    // Holds the number respelled for from_chars, which takes "-" and "." but neither "+" nor ",".
    // `at` counts bytes of the original text instead: "+3,5 dB" gives "3.5" here and ends at 4.
    std::string number;
    std::size_t at = 0;
    if (text.starts_with("\u2212")) {
        number.push_back('-');
        at = std::string_view("\u2212").size();
    } else if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        if (text[0] == '-') number.push_back('-');
        at = 1;
    }
    bool digits = false;
    bool point = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c >= '0' && c <= '9') {
            number.push_back(c);
            digits = true;
        } else if ((c == '.' || c == ',') && !point) {
            number.push_back('.');
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return std::nullopt;
    float value = 0.0f;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A number too large for a float is reported by from_chars as an error and counts as no
    // number.
    if (error != std::errc{} || end != number.data() + number.size() || !std::isfinite(value)) return std::nullopt;
    return std::pair{value, at};
}

// The value text's unit: what follows its number.
std::string_view unit_of(std::string_view value_text) {
    const auto number = leading_number(trim_spaces(value_text));
    return number ? trim_spaces(trim_spaces(value_text).substr(number->second)) : std::string_view{};
}

// The open field's text and whether the last text was refused, in UI memory.
struct TypedField {
    std::string text;
    // Stays set until the field closes, and turns its border to the danger colour.
    bool refused = false;
};

}  // namespace

// Accepts a bare number, or one followed by the spec's unit or by the unit seen in the current
// value text, which a custom formatter may have chosen. With unit "dB", both "-6" and "-6 db" give
// -6, while "-6 x" gives none. The number is returned as typed, neither converted between units
// nor clamped.
std::optional<float> parse_knob_text(std::string_view text, std::string_view unit, std::string_view value_text) {
    const std::string_view trimmed = trim_spaces(text);
    const auto number = leading_number(trimmed);
    if (!number) return std::nullopt;
    const std::string_view rest = trim_spaces(trimmed.substr(number->second));
    if (rest.empty() || same_ignoring_ascii_case(rest, trim_spaces(unit)) ||
        same_ignoring_ascii_case(rest, unit_of(value_text))) {
        return number->first;
    }
    return std::nullopt;
}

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
    // The check comes first because std::clamp would let NaN through; such a diameter leaves the
    // spec as it was.
    if (std::isfinite(points)) {
        spec.diameter = std::clamp(points, kKnobMinDiameter, kKnobMaxDiameter);
    }
    return spec;
}

// A diameter of 46 with a one-row label gives 68 wide and 46 + 15 + 6 + 15 = 82 high. The 64-point
// minimum width takes over below a diameter of 42.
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
    // None for unusable bounds; the knob is then still laid out and painted, but takes no input
    // and leaves the value alone.
    const std::optional<NumericRange> range = numeric_range_new(spec.min, spec.max);
    const KnobCell cell = knob_cell(spec);
    float& value = spec.value.get();

    detail::WidgetIds ids;
    if (spec.id_salt) {
        ids = detail::widget_ids(*spec.id_salt);
    } else {
        // Without a salt the identity comes from the value's address, so two knobs on the same
        // variable in one ImGui ID scope need salts to keep their state apart.
        const ImGuiID id = ImGui::GetID(static_cast<const void*>(&value));
        ids = {id, KitId::of("kavri-widget").with(std::uint64_t{id})};
    }
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const Rect value_row{origin.x, origin.y + cell.height - kValueRowHeight, origin.x + cell.width,
                         origin.y + cell.height};
    const auto text_of = [&](float v) {
        return format_numeric_value(v, spec.decimals, spec.unit, spec.bipolar, spec.formatter);
    };
    const KitId typing_id = ids.kit.with("typing");
    std::optional<TypedField> typed = read_ui_state<TypedField>(*kit, typing_id);
    std::optional<float> typed_value;
    // The block below dereferences the range, so a field left open when the bounds became unusable
    // has to be closed first.
    if (typed && !range) {
        clear_ui_state<TypedField>(*kit, typing_id);
        typed.reset();
    }
    if (typed) {
        // The field goes first, so that it takes the pointer over its row and
        // the knob stays the last item for its caller.
        const Painter painter = Painter::for_current_window();
        painter.fill_rect(value_row, CornerRadius::same(4), detail::faded(palette.control));
        painter.stroke_rect(value_row, CornerRadius::same(4),
                            {1.0f, detail::faded(typed->refused ? palette.danger : palette.accent)},
                            StrokeSide::Inside);
        // The text before this edit: it supplies the accepted unit and is put back when Enter is
        // refused.
        const std::string current = text_of(value);
        const detail::EditorResult field = detail::show_search_field_editor(
            static_cast<unsigned int>(typing_id.imgui_id()), typed->text, current,
            {value_row.left + 4.0f, value_row.top, value_row.right - 4.0f, value_row.bottom}, kFieldTextSize,
            palette.text, palette.weak_text, true);
        // Both keys are taken before the outcome is chosen, and Escape is tested first, so it
        // discards the text even if the editor lost focus in the same frame.
        const bool escape = kit->events().consume_key(Key::Escape);
        const bool enter = kit->events().consume_key(Key::Enter);
        if (escape) {
            detail::hide_escape_from_editor();
            typed.reset();
        } else if (field.deactivated || enter) {
            const std::optional<float> parsed =
                spec.parse_text ? spec.parse_text(typed->text) : parse_knob_text(typed->text, spec.unit, current);
            if (parsed && std::isfinite(*parsed)) {
                // Out-of-range input is accepted and clamped: 150 in a 0..100 range becomes 100.
                typed_value = static_cast<float>(clamp_into_range(*range, *parsed));
                typed.reset();
            } else if (enter) {
                *typed = {current, true};  // refused: the knob's own text again, still open
            } else {
                typed.reset();  // the focus went elsewhere with nonsense in the field
            }
        }
        if (typed) {
            // `typed` is a local copy, so an edit lasts to the next frame only if it is written
            // back.
            write_ui_state(*kit, typing_id, *typed);
        } else {
            clear_ui_state<TypedField>(*kit, typing_id);
            detail::release_search_field_editor();
        }
        // Needed on the closing frame too, since the field's box has already been painted in it.
        kit->request_repaint();
        // The editor may have moved the cursor; the knob's item must cover the same cell as the
        // field.
        ImGui::SetCursorScreenPos(origin);
    }

    const detail::Interaction in =
        detail::interact(*kit, ids, cell.width, cell.height, range ? ButtonSense::ClickAndFocus : ButtonSense::Hover);
    KitResponse r = in.response;
    // These ImGui calls ask about the last item, so they must run before another item is
    // submitted.
    r.edit_started = ImGui::IsItemActivated();
    r.edit_ended = ImGui::IsItemDeactivated();
    // Kept apart from r.enabled so that painting can tell a knob without a range from a disabled
    // region.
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
        // Starts from the typed number; a reset or drag may replace it, and keys and wheel then
        // add to whatever is there.
        std::optional<float> next = typed_value;
        const auto double_press = kit->events().double_press_position(PointerButton::Primary);
        if (double_press && value_row.contains(*double_press) && !typed) {
            // The editor block has already run this frame, so the field appears on the next one.
            write_ui_state(*kit, typing_id, TypedField{});
            kit->request_repaint();
        } else if (double_press && r.rect.contains(*double_press) && spec.default_value &&
                   std::isfinite(*spec.default_value)) {
            next = static_cast<float>(clamp_into_range(*range, *spec.default_value));
        } else if (r.held) {
            dragged = true;
            kit->set_cursor_role(CursorRole::VerticalResize);
            // The press frame is skipped because its mouse delta was travelled before the button
            // went down.
            if (!pressed_now) {
                const double factor = io.KeyShift ? kFineDragFactor : kDragFactor;
                // Screen y grows downwards, so moving up is positive. Moving 15 points up adds 0.1
                // of the span; 20 points to the right count as 7 points up.
                const double delta = factor * (0.35 * io.MouseDelta.x - io.MouseDelta.y);
                if (const RangeStep step = step_in_range(*range, value, delta); step.changed) {
                    next = step.value;
                }
            }
        }
        if (r.focused && !typed && !io.KeyCtrl && !io.KeyAlt && !io.KeySuper) {
            if (const auto key_value = keyboard_value(kit->events(), *range, next.value_or(value))) {
                next = key_value;
            }
        }
        // The wheel over the knob turns it, the window behind it does not scroll.
        const KitId wheel_id = ids.kit.with("wheel");
        // Time of the latest wheel turn. Turns that follow closely form one edit: the first sets
        // edit_started, and edit_ended comes once the pause runs out, the pointer leaves or a
        // press begins.
        std::optional<double> burst = read_ui_state<double>(*kit, wheel_id);
        if (r.hovered && !r.held) {
            ImGui::SetItemUsingMouseWheel();
            if (const auto wheel = kit->events().consume_wheel(); wheel.lines != 0.0f) {
                const bool fine = io.KeyShift || any(wheel.modifiers & Modifiers::Shift);
                const double step = (fine ? kFineWheelStep : kWheelStep) * wheel.lines;
                if (const auto wheeled = range_offset_by_fraction(*range, next.value_or(value), step)) next = wheeled;
                if (!burst) r.edit_started = true;
                burst = kit->now();
                write_ui_state(*kit, wheel_id, *burst);
            }
        }
        if (burst) {
            const double left = *burst + kKnobWheelBurstSeconds - kit->now();
            if (left <= 0.0 || !r.hovered || r.held) {
                r.edit_ended = true;
                clear_ui_state<double>(*kit, wheel_id);
            } else {
                // Without further input no frame might come, so one is requested for the moment
                // the burst expires.
                kit->request_repaint_after(left);
            }
        }
        // A typed number is a complete edit, so it starts and ends in one frame.
        if (typed_value) {
            r.edit_started = true;
            r.edit_ended = true;
        }
        // 0 and -0 compare equal; a stored NaN differs from every value.
        if (next && std::isfinite(*next) && !(*next == value)) {
            value = *next;
            r.changed = true;
        }
    }

    // Stands in for a non-finite value in the text: NaN in a 10..20 range shows as 10, infinity as
    // 20. A finite value outside the range is still printed as stored.
    const float shown = range ? static_cast<float>(clamp_into_range(*range, value)) : 0.0f;
    const std::string value_text = format_numeric_value(std::isfinite(value) ? value : shown, spec.decimals, spec.unit,
                                                        spec.bipolar, spec.formatter);
    kit->report_access_node(
        {ids.kit, AccessRole::Slider, std::string(spec.label.empty() ? value_text : spec.label), value_text, false,
         r.enabled, r.rect});

    // Painting is skipped for a cell out of view, but the accessibility node above is reported
    // either way.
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
        // Left empty while the field is open, as the field occupies the same row.
        look.value_text = typed ? std::string_view() : std::string_view(value_text);
        const bool cut = detail::paint_knob(Painter::for_current_window(), palette, look);
        if (cut && r.hovered) {
            show_tooltip_text(spec.label);
        }
    }
    return r;
}

}  // namespace kavri
