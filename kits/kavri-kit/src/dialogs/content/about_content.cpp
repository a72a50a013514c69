/*
 * Lays out parts of an about dialog's content: the list of facts, a path row with a button, and
 * the version line with its caption. Callers supply the rows as callbacks, while the code here
 * sets widths, spacing and order. The list and the path row share a fixed-width column that must
 * be opened and closed in pairs. Their clicks are reported through bool references that are only
 * ever set to true, so the caller has to reset them.
 */
#include "kavri/dialogs/about_content.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "kavri/buttons.hpp"
#include "kavri/components/badge.hpp"
#include "kavri/painter.hpp"
#include "components/modal/surface_frame.hpp"
#include "kavri/text_layout.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri {

namespace {

constexpr TextFont kCaptionFont{FontFamily::Proportional, 11.5f};
constexpr float kCalloutHeight = 22.0f;

// Opens a group exactly `width` wide at the cursor (items may not widen it
// further than they reach).
void begin_fixed_column(float width) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    // An item without height stretches the group to the full width; the cursor then returns to the
    // start, as the dummy moved it on.
    ImGui::Dummy({width, 0.0f});
    ImGui::SetCursorScreenPos(at);
    ImGui::PushItemWidth(width);
}

// Undoes begin_fixed_column in reverse order; the item width was pushed inside the group.
void end_fixed_column() {
    ImGui::PopItemWidth();
    ImGui::EndGroup();
}

}  // namespace

// The id follows the position, so a fact that moves in the list takes over the id of its new
// place.
KitId about_fact_id(KitId facts, std::size_t index) { return facts.with("spec-fact").with(std::uint64_t{index}); }

// Separators stand between rows, not after the last. Three facts and a closing row give three of
// them; a closing row without facts still gets one above it. Unset callbacks are skipped.
void show_about_facts_list(KitId facts, const AboutFactsList& list, bool& closing_clicked) {
    // No vertical spacing, so rows and separators touch.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
    begin_fixed_column(std::max(ImGui::GetContentRegionAvail().x, 180.0f));
    for (std::size_t i = 0; i < list.count; ++i) {
        if (i > 0 && list.separator) {
            list.separator();
        }
        if (list.fact_row) {
            list.fact_row(i, about_fact_id(facts, i));
        }
    }
    if (list.closing_row) {
        if (list.separator) {
            list.separator();
        }
        if (list.closing_row()) {
            closing_clicked = true;
        }
    }
    end_fixed_column();
    ImGui::PopStyleVar();
}

void show_about_path_row(const std::function<void()>& detail_row, std::string_view button_label, bool& clicked) {
    const float width = std::max(ImGui::GetContentRegionAvail().x, 160.0f);
    const ButtonSpec button = secondary_button(button_label);
    const float button_width = text_button_width(button);
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    begin_fixed_column(width);
    ImGui::BeginGroup();
    {
        // The detail row fits in what the button leaves, so long values elide.
        const detail::ContentRightEdge edge(at.x + std::max(width - button_width - gap, 1.0f));
        detail_row();
    }
    ImGui::EndGroup();
    ImGui::SameLine();
    // The button ends at the row's right edge.
    ImGui::SetCursorScreenPos({at.x + std::max(width - button_width, 0.0f), ImGui::GetCursorScreenPos().y});
    if (show_text_button(button).clicked) {
        clicked = true;
    }
    end_fixed_column();
}

void show_about_version_line(const ThemePalette& palette, float indent, std::string_view version, Tone tone,
                             std::string_view caption, Color caption_color) {
    // Snaps the indent to steps of 1/32 point, so 10.02 becomes 10.03125; a negative indent counts
    // as 0.
    const float shift = std::round(std::max(indent, 0.0f) * 32.0f) / 32.0f;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos({at.x + shift, at.y});
    ImGui::BeginGroup();
    show_tone_callout(palette, kNoIcon, version, tone, false, 0.0f);
    ImGui::SameLine(0.0f, 8.0f);
    const Painter painter = Painter::for_current_window();
    const LaidOutText text = layout_plain_text(painter, caption, kCaptionFont);
    const ImVec2 caption_at = ImGui::GetCursorScreenPos();
    // Reserves the caption's box, at least 1 wide for an empty caption. Text 14 high is then
    // painted 4 below its top.
    ImGui::Dummy({std::max(text.width, 1.0f), kCalloutHeight});
    paint_text_galley(painter, caption_at.x, caption_at.y + (kCalloutHeight - text.height) / 2.0f, text,
                      detail::faded(caption_color));
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

}  // namespace kavri
