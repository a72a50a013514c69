/*
 * Draws the options body of the peak guard: an on/off switch, a mode choice, a line of explanation
 * and a two-by-two grid of controls. What is shown comes from the options passed in; the switch
 * and the mode choice change local copies and report a change by pushing an action. The caller's
 * callback draws the grid's cells.
 */
#include "sorvint/views/panels/peak_guard.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "kavri/components/segmented_control.hpp"
#include "kavri/components/toggle_switch.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "views/body_layout.hpp"

namespace sorvint {

namespace {

constexpr std::size_t kGuardColumns = 2;
constexpr std::size_t kGuardRows = 2;

// `ms` with two decimals and " ms" ("7.50 ms").
std::string milliseconds_text(float ms) {
    std::array<char, 64> digits{};
    // Any finite float fits: the largest has 39 digits before the point, so 43 characters with
    // sign, point and decimals. On an error the number is left out and only " ms" remains.
    const auto [end, error] =
        std::to_chars(digits.data(), digits.data() + digits.size(), ms, std::chars_format::fixed, 2);
    std::string text(digits.data(), error == std::errc{} ? end : digits.data());
    text += " ms";
    return text;
}

}  // namespace

// The floor takes over below a content width of 104: 300 gives 276, while 90 gives 80 instead of
// 66.
float peak_guard_options_width(float content_width) { return std::max(content_width - 24.0f, 80.0f); }

// A pending latency update wins over the mode, so no lookahead time is shown while it lasts.
std::string peak_guard_explanation(const kavri::TextCatalog& catalog, fx::GuardMode mode, float lookahead_ms,
                                   bool latency_pending) {
    if (latency_pending) return std::string(kavri::translate_text(catalog, "Awaiting host latency update"));
    if (mode == fx::GuardMode::TruePeak) {
        // The time in the language's number format before it fills the template.
        const kavri::MessageArg time{"time", localize_text(catalog, milliseconds_text(lookahead_ms))};
        return kavri::translate_and_format(catalog, "Lookahead {time}", {&time, 1});
    }
    return std::string(kavri::translate_text(catalog, "Zero-latency sample-peak protection"));
}

bool show_peak_guard_options(kavri::KitContext& kit, const kavri::TextCatalog& catalog, const PeakGuardOptions& options,
                             EditorActionList& actions, const GuardControlCell& cell) {
    const detail::FixedWidth width(peak_guard_options_width(options.content_width));

    bool enabled = options.enabled;
    if (kavri::show_toggle_switch({options.switch_label, &enabled, kavri::ButtonSize::Auto, true}).changed) {
        push_editor_action(actions, action::SetMasterEnabled{enabled});
    }

    // The explanation below uses this value, not the segment just clicked, so it keeps describing
    // the mode in the options until the caller passes a new one.
    const fx::GuardMode shown_mode = options.mode;
    std::size_t mode = shown_mode == fx::GuardMode::TruePeak ? 1 : 0;
    // The order is fixed by the index tests around it: position 1 must stay true peak, both when
    // the selection is set and when the action is built.
    const std::array<kavri::Segment, 2> modes = {{
        {kavri::translate_text(catalog, "Live monitoring")},
        {kavri::translate_text(catalog, "True peak")},
    }};
    kavri::SegmentedControl control;
    control.id = "mode";
    control.size = kavri::ButtonSize::Medium;
    control = kavri::segmented_control_with_width(control, ImGui::GetContentRegionAvail().x);
    // Replaces the ID seed instead of adding to it, so the control's ID derives from the popover's
    // ID and not from the enclosing ID stack.
    ImGui::PushOverrideID(options.popover.imgui_id());
    const bool changed = kavri::show_segmented_control(control, mode, modes).changed;
    ImGui::PopID();
    if (changed) {
        push_editor_action(actions, action::SetGuardMode{mode == 1 ? fx::GuardMode::TruePeak : fx::GuardMode::Live});
    }

    kavri::show_wrapped_label(
        peak_guard_explanation(catalog, shown_mode, options.lookahead_ms, options.latency_pending),
        {kavri::FontFamily::Proportional, 12.0f}, ImGui::GetContentRegionAvail().x,
        kavri::detail::faded(kavri::resolve_ui_theme(kit).weak_text));
    detail::add_space(4.0f);

    for (std::size_t row = 0; row < kGuardRows; ++row) {
        // Both values are clamped so that subspan stays in range: with three controls row 1 gets
        // first 2 and count 1, with one control it gets first 1 and count 0. Controls after the
        // fourth are not drawn.
        const std::size_t first = std::min(row * kGuardColumns, options.controls.size());
        const std::size_t count = std::min(kGuardColumns, options.controls.size() - first);
        // Both rows open a table of the same name; the row number keeps their IDs apart.
        ImGui::PushID(static_cast<int>(row));
        // Equal columns over the body's whole width, whatever the host window sizes by.
        if (ImGui::BeginTable("guard-controls", static_cast<int>(kGuardColumns), ImGuiTableFlags_SizingStretchSame,
                              {ImGui::GetContentRegionAvail().x, 0.0f})) {
            ImGui::TableNextRow();
            show_guard_control_row(kGuardColumns, row, options.controls.subspan(first, count), cell);
            ImGui::EndTable();
        }
        ImGui::PopID();
        detail::add_space(4.0f);
    }
    return true;
}

// Needs an open table with a row already started, since it only selects columns.
void show_guard_control_row(std::size_t columns, std::size_t row, std::span<const PeakGuardControlRow> entries,
                            const GuardControlCell& cell) {
    for (std::size_t i = 0; i < columns && i < entries.size(); ++i) {
        ImGui::TableSetColumnIndex(static_cast<int>(i));
        ImGui::PushID(static_cast<int>(i));
        ImGui::BeginGroup();
        // The callback gets the index within the whole grid: column 1 of row 1 is 3.
        cell(i + kGuardColumns * row, entries[i]);
        ImGui::EndGroup();
        ImGui::PopID();
    }
}

}  // namespace sorvint
