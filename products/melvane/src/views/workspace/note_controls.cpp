/*
 * Provides the selected note's header, its row of pitch nudge buttons and the spacing around the
 * inspector's content. A click on a nudge button does not change a note directly: it queues an
 * action, whose kind depends on whether the target is one note or a list.
 */
#include "views/workspace/note_controls.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "kavri/buttons.hpp"
#include "kavri/contrast.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/painter.hpp"
#include "kavri/theme.hpp"
#include "views/workspace/text_line.hpp"

namespace app::views {

namespace {

// Three octaves, at 1200 cents each.
constexpr float kNudgeMaxCents = 3600.0f;

// A single note gets a new absolute offset, clamped to the limit: 3550 plus 100 is sent as 3600. A
// NaN offset counts as none, so the step itself becomes the offset. For a list the step is sent as
// it is, and an empty list queues nothing.
void queue_nudge(const NudgeTarget& target, float cents, AppActionList& actions) {
    if (const auto* one = std::get_if<NudgedNote>(&target)) {
        const float to = std::isnan(one->manual_cents) ? cents : one->manual_cents + cents;
        actions.push_back(action::SetNotePitch{{one->note, std::clamp(to, -kNudgeMaxCents, kNudgeMaxCents), false}});
        return;
    }
    const auto& notes = std::get<std::vector<NoteId>>(target);
    if (!notes.empty()) actions.push_back(action::NudgeNotes{notes, cents});
}

}  // namespace

// Picks one row of six or two rows of three. At 252 a button is floor((252 - 15) / 6) = 39 wide;
// at 240 it is floor((240 - 8) / 3) = 77. NaN is treated as 0 and then raised to 200.
NudgeLayout nudge_layout(float available_width) {
    const float w = std::max(std::isnan(available_width) ? 0.0f : available_width, 200.0f);
    if (w >= 252.0f) return {6, 3.0f, std::max(std::floor((w - 5.0f * 3.0f) / 6.0f), 34.0f)};
    return {3, 4.0f, std::max(std::floor((w - 2.0f * 4.0f) / 3.0f), 48.0f)};
}

kavri::Color nudge_button_outline(const kavri::ThemePalette& palette) {
    return kavri::ensure_contrast(palette.edge, palette.surface, kavri::kControlContrast);
}

void show_pitch_nudge_row(const NudgeTarget& target, AppActionList& actions) {
    const NudgeLayout layout = nudge_layout(ImGui::GetContentRegionAvail().x);
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const kavri::Color outline = nudge_button_outline(kavri::resolve_ui_theme(*kavri::current_kit_context()));
    ImGui::PushID("pitch-nudge");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {layout.gap, layout.gap});
    for (std::size_t i = 0; i < std::size(kNudgeButtons); ++i) {
        // Stays on the line except at the start of a row, so with three columns button 3 wraps.
        if (i % static_cast<std::size_t>(layout.columns) != 0) ImGui::SameLine(0.0f, layout.gap);
        kavri::ButtonSpec spec =
            kavri::set_button_width(kavri::secondary_button(kNudgeButtons[i].label), layout.button_width);
        spec.size = kavri::ButtonSize::Small;
        const kavri::KitResponse button = kavri::show_text_button(spec);
        // Drawn after the button so that the outline lies on top, and inside its edge so that it
        // takes no extra room.
        painter.stroke_rect(button.rect, kavri::CornerRadius::same(5), kavri::Stroke{1.0f, outline},
                            kavri::StrokeSide::Inside);
        if (button.clicked) queue_nudge(target, kNudgeButtons[i].cents, actions);
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
}

std::string note_header_detail(float frequency_hz, std::uint32_t duration_ms) {
    // The escaped bytes are a middle dot in UTF-8, as in "440.0 Hz · 350 ms".
    return fmt::format("{:.1f} Hz \xC2\xB7 {} ms", frequency_hz, duration_ms);
}

void show_note_header_label(std::string_view title, float frequency_hz, std::uint32_t duration_ms,
                            kavri::Color title_color, kavri::Color detail_color) {
    // The group makes both lines one item for the layout, so a caller can place something beside
    // them.
    ImGui::BeginGroup();
    show_text_line(title, {kavri::FontFamily::Proportional, 14.5f}, title_color);
    show_text_line(note_header_detail(frequency_hz, duration_ms), {kavri::FontFamily::Proportional, 11.0f},
                   detail_color);
    ImGui::EndGroup();
}

void show_inspector_scroll_body(const std::function<void()>& draw_inspector) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 6.0f});
    if (draw_inspector) draw_inspector();
    ImGui::PopStyleVar();
}

}  // namespace app::views
