/*
 * Draws the master panel: the level control, the Peak Guard button with its popover, then the
 * meters and two readouts. Values are read from the rack and the view, and edits leave as actions,
 * so the rack is not changed here. A drag is sent as a begin, its new values and an end, and the
 * code takes care that a begun edit also gets its end. The popover's open state and the control
 * being held live in the kit's UI memory, since they must last from one frame to the next.
 */
#include "sorvint/views/panels/master.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "kavri/buttons.hpp"
#include "kavri/components/fader.hpp"
#include "kavri/components/popover.hpp"
#include "kavri/components/sections.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/knob.hpp"
#include "kavri/numeric_range.hpp"
#include "kavri/painter.hpp"
#include "rack/domain/parameter/param_address.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/views/panels/peak_guard.hpp"
#include "sorvint/views/rail/studio_rail.hpp"
#include "sorvint/views/screens/level_meter.hpp"
#include "sorvint/views/shell/regions.hpp"
#include "sorvint/views/shell/view_callbacks.hpp"
#include "views/body_layout.hpp"

namespace sorvint {

namespace {

constexpr kavri::IconId kPeakGuardGlyph = 0x64;
constexpr kavri::Tone kPeakGuardMark = kavri::Tone::Success;  // the kit's state mark 2
constexpr float kGuardKnobDiameter = 48.0f;
constexpr float kLevelKnobDiameter = 52.0f;
constexpr float kMeterLabelWidth = 42.0f;
constexpr float kPeakDashAtOrBelow = -59.0f;
// The order matters: a position in this array also names the control's row, its knob and the held
// control kept between frames.
constexpr std::array<fx::PeakGuardControl, 4> kMasterGuardControls = {
    fx::PeakGuardControl::Ceiling, fx::PeakGuardControl::Release, fx::PeakGuardControl::Hold,
    fx::PeakGuardControl::AutoRelease};

const kavri::KitId kGuardPopoverOpen = kavri::KitId::of("rack-peak-guard");

// The guard control whose edit gesture is open, as kept in UI memory.
struct HeldGuardControl {
    // Empty while no gesture is open.
    std::optional<std::size_t> index;
};

kavri::TextCatalog master_catalog(const kavri::KitContext& kit) {
    return text_catalog_for(kavri::read_active_language(kit));
}

// The control's enum value is the address's second field, so it has to fit in 8 bits.
rack::ParamAddress peak_guard_address(fx::PeakGuardControl control) {
    return {rack::ParamOperation::PeakGuardControl, static_cast<std::uint8_t>(control), 0};
}

constexpr rack::ParamAddress kMasterLevelAddress{rack::ParamOperation::MasterLevel, 0, 0};

// The true-peak guard is in effect: by the host's reported latency once
// there is one, else by the rack's mode.
bool true_peak_in_effect(const rack::RackState& rack, const EditorViewState& view) {
    // A reported latency of 0 means no even when the rack's mode is TruePeak, as the report comes
    // first.
    if (view.latency_samples) return *view.latency_samples != 0;
    return rack.guard.mode == fx::GuardMode::TruePeak;
}

std::string gain_reduction_text(const kavri::TextCatalog& catalog, float reduction_db) {
    // A slightly negative reading such as -0.2 is shown as zero reduction.
    return localize_text(catalog, kavri::format_numeric_value(std::max(reduction_db, 0.0f), 1, "dB", false));
}

std::string peak_readout_text(const kavri::TextCatalog& catalog, float peak_db, bool true_peak) {
    // Written as a negated comparison so that a NaN gives the dash too. A peak of exactly -59.0 is
    // a dash, -58.5 is shown as a number.
    if (!(peak_db > kPeakDashAtOrBelow)) return "\u2014";
    return localize_text(catalog, kavri::format_numeric_value(peak_db, 1, true_peak ? "dBTP" : "dBFS", false));
}

// The OUT and IN meters of show_master_io_meters, each a product level meter.
void master_meters(kavri::KitContext& kit, const kavri::TextCatalog& catalog, const MeterReadings& meters) {
    const float available = ImGui::GetContentRegionAvail().x;
    // The bar gets what the label leaves, within 64 to 640: 300 points available give 258, 90 give
    // 64 and 800 give 640. Below 106 the bar and label together are wider than the region.
    const MasterLevels levels{meters.output_db, meters.peak_db, meters.input_db, available,
                              std::clamp(available - kMeterLabelWidth, 64.0f, 640.0f), meters.clip};
    show_master_io_meters(catalog, levels, [&](const MasterMeter& meter) {
        LevelMeterSpec spec;
        spec.label = meter.label;
        spec = level_meter_levels(spec, meter.level_dbfs, meter.peak_dbfs);
        spec = level_meter_label_width(level_meter_height(level_meter_width(spec, meter.width), meter.height),
                                       meter.gap);
        if (meter.clip) spec.clip = *meter.clip;
        (void)level_meter_show(spec, kit);
    });
}

}  // namespace

PeakGuardInfo peak_guard_info(const rack::RackState& rack, const EditorViewState& view) {
    const bool on = rack.guard.mode == fx::GuardMode::TruePeak;
    // A missing or very low sample rate counts as 8000, which keeps the division below away from
    // zero. At 48000 Hz, every 48 samples of latency come to 1 ms.
    const float rate = static_cast<float>(std::max<std::uint32_t>(view.sample_rate.value_or(0), 8000));
    // The latency that fits the current mode. A report that differs from it, in either direction,
    // marks the latency as pending; without a report nothing is pending.
    const std::uint32_t expected = on ? kGuardLatencySamples : 0;
    return {on ? static_cast<float>(kGuardLatencySamples) * 1000.0f / rate : 0.0f, rack.guard.mode,
            view.latency_samples.has_value() && *view.latency_samples != expected};
}

void peak_guard_button(kavri::KitContext& kit, const PeakGuardButtonInputs& inputs, EditorActionList& actions) {
    const kavri::TextCatalog catalog = master_catalog(kit);
    const std::string_view label = kavri::translate_text(catalog, "Peak Guard");
    const kavri::KitId held_id = kGuardPopoverOpen.with("held");
    // Both states are read before anything is drawn and written back at the end. In between, the
    // locals are the ones that count.
    bool open = kavri::read_ui_state<bool>(kit, kGuardPopoverOpen).value_or(false);
    std::optional<std::size_t> held = kavri::read_ui_state<HeldGuardControl>(kit, held_id).value_or(HeldGuardControl{}).index;

    const kavri::Tone mark = inputs.switched_on ? kPeakGuardMark : kavri::Tone::None;
    kavri::KitResponse button;
    if (inputs.compact) {
        button = kavri::add_icon_button(
            {label, kPeakGuardGlyph, mark, kavri::ButtonKind::Ghost, kavri::IconButtonSize::Medium, open});
    } else {
        kavri::ButtonSpec spec = kavri::ghost_button(label);
        spec.leading_icon = kPeakGuardGlyph;
        spec.dot_tone = mark;
        spec.size = kavri::ButtonSize::Medium;
        spec.active = open;
        button = kavri::show_text_button(spec);
    }
    // The button was drawn with the old state, so its active look follows one frame later, while
    // the popover below uses the new state at once.
    if (button.clicked) open = !open;

    const bool true_peak = inputs.info.mode == fx::GuardMode::TruePeak;
    kavri::show_peak_guard_popover(kit, button.rect, open, [&](float content_width, kavri::KitId popover) {
        PeakGuardOptions options;
        options.content_width = content_width;
        options.enabled = inputs.switched_on;
        options.switch_label = label;
        options.mode = inputs.info.mode;
        options.lookahead_ms = inputs.info.latency_ms;
        options.latency_pending = inputs.info.latency_pending;
        options.popover = popover;
        options.controls = inputs.rows;
        show_peak_guard_options(kit, catalog, options, actions, [&](std::size_t index, const PeakGuardControlRow& row) {
            // Rows and controls arrive as separate lists, so a row without a matching control gets
            // no knob.
            if (index < inputs.controls.size()) {
                peak_guard_knob(kit, popover, index, inputs.controls[index], row, true_peak, held, actions);
            }
        });
    });

    // A slider still held when the popover goes ends its gesture here.
    if (!open && held) {
        // The index may date from an earlier frame, so it is checked against this frame's controls
        // before use.
        if (*held < inputs.controls.size()) {
            push_editor_action(actions, action::EndParamEdit{peak_guard_address(inputs.controls[*held])});
        }
        // Cleared even if the index had no control, so that a stale hold is not carried on.
        held.reset();
    }
    // Stored after the button, the popover and the closing of the gesture have all had their say,
    // so the next frame starts from the outcome.
    kavri::write_ui_state(kit, kGuardPopoverOpen, open);
    kavri::write_ui_state(kit, held_id, HeldGuardControl{held});
}

void peak_guard_inputs(kavri::KitContext& kit, const ShellModel& model, const EditorViewState& view, bool compact,
                       EditorActionList& actions) {
    // `model.rack` has to point to a rack, as it is used without a check.
    const rack::RackState& rack = *model.rack;
    std::array<PeakGuardControlRow, kMasterGuardControls.size()> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = peak_guard_control_row(rack.guard, kMasterGuardControls[i]);
    peak_guard_button(kit, {compact, rack.master_switch != 0, peak_guard_info(rack, view), rows, kMasterGuardControls},
                      actions);
}

// Shares the width left after the gaps equally, up to the cap, and centres the whole. With 208
// points, a spacing of 8 and two columns, each gets 100 if the cap allows, and the indent is 0.
// When the gaps alone exceed the space, the columns are 0 wide and the indent stays 0.
ColumnsPlace centred_columns_place(float available, float spacing, std::size_t count) {
    if (count == 0) return {};
    const float n = static_cast<float>(count);
    const float gaps = (n - 1.0f) * spacing;
    const float column = std::min(std::max(available - gaps, 0.0f) / n, kMasterColumnCap);
    const float total = gaps + n * column;
    const float indent = std::max((available - total) * 0.5f, 0.0f);
    // Rounded to 1/32 of a point: an indent of 10.02 becomes 10.03125.
    return {std::round(indent * 32.0f) / 32.0f, total, column};
}

void centred_columns(std::size_t count, const std::function<void(std::size_t column)>& content) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const ColumnsPlace place = centred_columns_place(ImGui::GetContentRegionAvail().x, spacing, count);
    if (count == 0) return;
    // An empty item as wide as the indent, followed by SameLine with no spacing, starts the row
    // exactly at the indent.
    ImGui::Dummy({place.indent, 0.0f});
    ImGui::SameLine(0.0f, 0.0f);
    const detail::FixedWidth row(place.total);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) ImGui::SameLine(0.0f, spacing);
        // Lets the columns use the same widget ids without a clash.
        ImGui::PushID(static_cast<int>(i));
        {
            // The inner braces end this region before the next column starts. Its group is then
            // the last item, and SameLine places the next column beside the whole of it.
            const detail::FixedWidth column(place.column);
            content(i);
        }
        ImGui::PopID();
    }
}

// Call it straight after the widget, since the ImGui queries refer to the last item. The kit's own
// edit flags are joined in, so an edit reported by either source counts.
DragGesture last_item_gesture(const kavri::KitResponse& response) {
    return {ImGui::IsItemActivated() || response.edit_started, response.changed,
            ImGui::IsItemDeactivated() || response.edit_ended};
}

// A start always sends the level as well, placed after the begin so that it belongs to the edit.
// The end comes last, so a start and stop in the same frame still give begin, set, end.
void emit_level_gestures(const DragGesture& gesture, float level_db, EditorActionList& actions) {
    if (gesture.started) {
        push_editor_action(actions, action::BeginParamEdit{kMasterLevelAddress});
        push_editor_action(actions, action::SetMasterLevel{level_db});
    } else if (gesture.changed) {
        push_editor_action(actions, action::SetMasterLevel{level_db});
    }
    if (gesture.stopped) push_editor_action(actions, action::EndParamEdit{kMasterLevelAddress});
}

std::string peak_guard_value_text(const kavri::TextCatalog& catalog, fx::PeakGuardControl control, float normalized,
                                  bool true_peak) {
    const float plain = fx::peak_guard_control_from_normalized(control, normalized);
    return localize_text(catalog, fx::format_peak_guard_control(control, plain, true_peak));
}

void peak_guard_knob(kavri::KitContext& kit, kavri::KitId popover, std::size_t index, fx::PeakGuardControl control,
                     const PeakGuardControlRow& row, bool true_peak, std::optional<std::size_t>& held,
                     EditorActionList& actions) {
    const kavri::TextCatalog catalog = master_catalog(kit);
    // The knob works on this local copy of the normalized value; the rack sees a change only
    // through the action below.
    float value = row.current;
    kavri::KnobSpec knob{.value = value};
    knob.label = kavri::translate_text(catalog, row.name);
    knob.formatter = [&](double v, unsigned) {
        return peak_guard_value_text(catalog, control, static_cast<float>(v), true_peak);
    };
    knob.id_salt = "peak-guard-knob";
    // Typed text is read in the control's plain unit and converted back to the knob's normalized
    // scale. Text that cannot be read gives no value.
    knob.parse_text = [&](std::string_view text) -> std::optional<float> {
        const std::optional<float> plain = kavri::parse_knob_text(text, {}, knob.formatter(value, 0));
        if (!plain) return std::nullopt;
        return fx::peak_guard_control_to_normalized(control, *plain);
    };
    knob = kavri::knob_diameter(kavri::knob_reset_value(knob, row.default_value), kGuardKnobDiameter);
    // The salt is the same for all these knobs, so the index tells them apart. Overriding the id
    // makes it depend on the popover and index alone, not on the ids pushed around this call.
    ImGui::PushOverrideID(popover.with(std::uint64_t{index}).imgui_id());
    const DragGesture gesture = last_item_gesture(kavri::show_knob(knob));
    ImGui::PopID();

    const rack::ParamAddress address = peak_guard_address(control);
    if (gesture.started) {
        push_editor_action(actions, action::BeginParamEdit{address});
        // Remembered so that peak_guard_button can send the end if the popover closes in the
        // middle of the drag.
        held = index;
    }
    if (gesture.changed) push_editor_action(actions, action::SetGuardControl{value, control});
    // Only the knob that holds the gesture may end it, which keeps a second end from following one
    // already sent.
    if (gesture.stopped && held == index) {
        push_editor_action(actions, action::EndParamEdit{address});
        held.reset();
    }
}

void master_level_panel(kavri::KitContext& kit, const ShellModel& model, const EditorViewState& view,
                        EditorActionList& actions) {
    const kavri::TextCatalog catalog = master_catalog(kit);
    const rack::RackState& rack = *model.rack;
    const std::string_view level_label = kavri::translate_text(catalog, "Level");
    const kavri::NumericFormatter level_text = [&](double v, unsigned) { return format_master_level_text(v, catalog); };
    // A local copy that the fader or the knob edits; emit_level_gestures sends it on.
    float level = rack.master_level_db;
    const float available = ImGui::GetContentRegionAvail().x;

    // A narrow panel stacks a fader and the labelled guard button, a wider one puts a knob and the
    // guard in two columns. Both level controls have the same range, default and actions, so a
    // change to one belongs in the other.
    if (available < kMasterNarrowBelow) {
        kavri::FaderSpec fader{.id_source = "master-level", .value = level};
        fader.default_value = 0.0f;
        // An unbounded width is not passed on, and the fader then keeps its default. A narrow one
        // is raised to the fader's minimum.
        if (std::isfinite(available)) fader.width = std::max(available, kavri::kFaderMinWidth);
        fader.label = level_label;
        fader.decimals = 1;
        fader.formatter = level_text;
        fader.min = rack::kMasterLevelMinDb;
        fader.max = rack::kMasterLevelMaxDb;
        fader.bipolar = true;
        const DragGesture gesture = last_item_gesture(kavri::show_fader(kit, fader));
        emit_level_gestures(gesture, level, actions);
        peak_guard_inputs(kit, model, view, false, actions);
    } else {
        centred_columns(2, [&](std::size_t column) {
            if (column == 0) {
                kavri::KnobSpec knob{.value = level};
                knob.label = level_label;
                knob.formatter = level_text;
                knob.id_salt = "master-level";
                knob.min = rack::kMasterLevelMinDb;
                knob.max = rack::kMasterLevelMaxDb;
                knob.bipolar = true;
                knob = kavri::knob_diameter(kavri::knob_reset_value(knob, 0.0f), kLevelKnobDiameter);
                const DragGesture gesture = last_item_gesture(kavri::show_knob(knob));
                emit_level_gestures(gesture, level, actions);
            } else {
                detail::add_space(12.0f);
                // The available width here is that of the column, not the panel, so the column
                // decides whether the button shows only its icon.
                peak_guard_inputs(kit, model, view, ImGui::GetContentRegionAvail().x < kCompactGuardBelow, actions);
            }
        });
    }
    detail::add_space(6.0f);
    // The meters and readouts move with the audio: apart from the still panel.
    kavri::paint_apart(kavri::Painter::for_current_window(), [&] {
        master_meters(kit, catalog, model.meters);
        detail::add_space(6.0f);
        kavri::show_section_header(kit, kavri::translate_text(catalog, "Gain reduction"),
                                   gain_reduction_text(catalog, model.meters.reduction_db), true);
        kavri::show_section_header(kit, kavri::translate_text(catalog, "Peak"),
                                   peak_readout_text(catalog, model.meters.peak_db, true_peak_in_effect(rack, view)),
                                   false);
    });
}

void show_master_level_control(kavri::KitContext& kit, const ShellModel& model, const EditorViewState& view,
                               EditorActionList& actions) {
    master_level_panel(kit, model, view, actions);
}

}  // namespace sorvint
