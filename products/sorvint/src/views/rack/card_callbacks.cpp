/*
 * Draws the parts a rack card is built from: the header line, the effect screen, the tuner title
 * and the module knob, plus wrappers that run a caller's drawing callback inside a prepared
 * layout. The work is immediate-mode ImGui, so these functions need a current window and pass
 * position, spacing and the last item to one another through it. The header line sets a bounded
 * region, then draws title, status and icon in that order, with the icon placed from the right
 * edge. No state is kept here between frames: values arrive as arguments, and the knob's response
 * goes back to the caller.
 */
#include "sorvint/views/rack/card_callbacks.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "kavri/text_layout.hpp"
#include "kavri/tooltip.hpp"
#include "kavri/widget_interaction.hpp"
#include "rack/domain/rack/rack_chain.hpp"
#include "views/body_layout.hpp"

namespace sorvint {

namespace {

constexpr kavri::TextFont kStatusFont{kavri::FontFamily::Proportional, 11.0f};
constexpr float kCardIconCell = 15.0f;

}  // namespace

// The spec is taken by value, so the caller's copy keeps its own grid settings.
kavri_studio::OledScreenSpec with_effect_screen_grid(kavri_studio::OledScreenSpec spec) {
    spec.grid = true;
    spec.grid_rows = 3;
    spec.grid_columns = 5;
    return spec;
}

void show_effect_screen_panel(const EffectScreenDef& def, const ScreenPanel& panel,
                              const std::function<void()>& beside) {
    // The horizontal gap becomes 12 while the vertical one is read back from the style unchanged.
    // Both callbacks run before the pop, so they inherit this spacing too.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12.0f, ImGui::GetStyle().ItemSpacing.y});
    kavri_studio::OledScreenSpec spec = kavri_studio::oled_screen_new(def.accent);
    // Width and height have separate floors: a 30 by 40 definition gives a 48 by 40 screen.
    spec = kavri_studio::oled_screen_with_size(spec, std::max(def.screen_width, 48.0f),
                                               std::max(def.screen_height, 24.0f));
    spec = kavri_studio::oled_screen_with_glow(spec, def.glow);
    panel(with_effect_screen_grid(spec));
    ImGui::SameLine();
    // The group keeps later lines of the callback in the column right of the screen instead of
    // returning to the window's left edge.
    ImGui::BeginGroup();
    beside();
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

// Prefers the long status when there is one and it fits. It is measured in kStatusFont, the font
// the title draws it with, so the two must change together. The result is a view, so the readout's
// text must outlive it.
std::string_view tuner_status_text(const kavri::Painter& painter, const TunerReadout& readout, float available) {
    if (readout.long_status &&
        kavri::measure_text_width(painter, *readout.long_status, kStatusFont) <= std::max(available, 20.0f)) {
        return *readout.long_status;
    }
    return readout.short_status;
}

void show_tuner_readout_title(const TunerReadout& readout) {
    detail::show_text_line(readout.title, {kavri::FontFamily::Proportional, 24.0f}, readout.title_color);
    detail::add_space(6.0f);
    // Read once, so the width that chooses the status is the width it is then drawn in.
    const float available = ImGui::GetContentRegionAvail().x;
    const std::string_view status = tuner_status_text(kavri::Painter::for_current_window(), readout, available);
    detail::show_elided_line(status, kStatusFont, readout.status_color, available);
}

// A bypassed card still shows its summary after the translated word, as in "Bypassed · 4:1". The
// summary is used as given, without translation.
std::string card_status_text(const kavri::TextCatalog& catalog, bool enabled, std::string_view summary) {
    if (enabled) return std::string(summary);
    std::string text(kavri::translate_text(catalog, "Bypassed"));
    text += " \u00b7 ";
    text += summary;
    return text;
}

// True gives 1 xor 5 = 4 and false gives 0 xor 5 = 5, so the result depends on the numeric order
// of kavri::IconId.
kavri::IconId card_header_icon(bool flag) { return static_cast<kavri::IconId>((flag ? 1 : 0) ^ 5); }

void show_card_header_line(kavri::KitContext& kit, const kavri::TextCatalog& catalog, const CardHeader& header) {
    const ImVec2 available = ImGui::GetContentRegionAvail();
    // The named object lives until the function returns, so the region covers the whole header
    // drawing.
    const detail::BoundedRegion line(available.x, std::max(available.y, kCardIconCell), true);
    show_card_header_text(kit, catalog, header);
}

void show_card_header_text(kavri::KitContext& kit, const kavri::TextCatalog& catalog, const CardHeader& header) {
    // Taken before anything is drawn, because the texts move the cursor and both the right edge
    // and the centring are measured from here.
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const ImVec2 available = ImGui::GetContentRegionAvail();
    const float height = std::max(available.y, kCardIconCell);
    const float right = start.x + available.x;
    const auto centre = [&](float item_height) {
        ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, start.y + std::max((height - item_height) / 2.0f, 0.0f)});
    };
    const kavri::TextFont title_font{kavri::FontFamily::Proportional, 13.0f};
    centre(title_font.size);
    detail::show_text_line(header.title, title_font, header.title_color);
    ImGui::SameLine(0.0f, 6.0f);
    centre(kStatusFont.size);
    // What remains for the status after reserving the icon's cell and a gap of 6 before it.
    const float status_width = right - ImGui::GetCursorScreenPos().x - kCardIconCell - 6.0f;
    detail::show_elided_line(card_status_text(catalog, header.enabled, header.summary), kStatusFont,
                             header.status_color, status_width);
    // The rectangle is that of the last item, so this test has to follow the status line directly.
    // The window test keeps the tooltip away when another window covers the card. The tooltip has
    // the full summary, which the line may have cut.
    if (ImGui::IsMouseHoveringRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()) &&
        ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
        kavri::show_tooltip_text(header.summary);
    }
    // The icon at the line's right end, whatever the texts' widths.
    ImGui::SameLine();
    ImGui::SetCursorScreenPos({right - kCardIconCell, start.y + std::max((height - kCardIconCell) / 2.0f, 0.0f)});
    show_card_header_icon(kit, header);
}

void show_card_header_icon(kavri::KitContext&, const CardHeader& header) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The cell is reserved even when the icon is clipped, so the layout does not depend on
    // visibility. IsItemVisible below asks about this item.
    ImGui::Dummy({kCardIconCell, kCardIconCell});
    const kavri::Rect r{at.x, at.y, at.x + kCardIconCell, at.y + kCardIconCell};
    if (ImGui::IsItemVisible()) {
        kavri::draw_icon(card_header_icon(header.icon_flag), kavri::Painter::for_current_window(),
                         {r.left + 1.0f, r.top + 1.0f, r.right - 1.0f, r.bottom - 1.0f},
                         kavri::detail::faded(header.status_color));
    }
}

kavri::KitResponse show_module_knob(bool enabled, rack::ModuleKind kind, std::size_t control, kavri::KnobSpec spec,
                                    float reset) {
    // Unique per kind and control as long as a control index stays below 64: kind index 2 with
    // control 3 gives "131".
    const std::string salt = std::to_string(static_cast<std::size_t>(rack::kind_index(kind)) * 64 + control);
    spec.id_salt = salt;
    spec = kavri::knob_diameter(spec, 38.0f);
    const auto index = rack::kind_index(kind);
    // Two kinds, chosen by numeric index, use the tall label when the space is narrower than 118.
    // Renumbering the kinds would move this rule to others.
    spec.tall_label = (index == 18 || index == 20) && ImGui::GetContentRegionAvail().x < 118.0f;
    spec = kavri::knob_reset_value(spec, reset);
    // A disabled knob is still drawn and still becomes the last item, which lets
    // module_control_row show a hint over it.
    ImGui::BeginDisabled(!enabled);
    const kavri::KitResponse response = kavri::show_knob(spec);
    ImGui::EndDisabled();
    return response;
}

// The width is fixed to what is available on entry, and the tighter spacing holds just while the
// callback runs.
void show_card_in_rack_list(const std::function<void()>& rack_card) {
    detail::FixedWidth width(ImGui::GetContentRegionAvail().x);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4.0f, 4.0f});
    rack_card();
    ImGui::PopStyleVar();
}

void show_card_body_in_sheet(const std::function<void()>& rack_card_body) { rack_card_body(); }

void show_chain_overview(const kavri::TextCatalog& catalog, const rack::RackState& rack,
                         const ChainOverview& overview) {
    overview(kavri::translate_text(catalog, "Vocal Chain"), rack::rack_active_module_count(rack),
             rack::rack_chain_length(rack));
}

void show_screen_carousel(const std::function<void(float height)>& carousel) { carousel(kScreenCarouselHeight); }

}  // namespace sorvint
