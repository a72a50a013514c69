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
constexpr float kCardHeaderHeight = 20.0f;
constexpr float kCardIconCell = 15.0f;

}  // namespace

kavri_studio::OledScreenSpec with_effect_screen_grid(kavri_studio::OledScreenSpec spec) {
    spec.grid = true;
    spec.grid_rows = 3;
    spec.grid_columns = 5;
    return spec;
}

void show_effect_screen_panel(const EffectScreenDef& def, const ScreenPanel& panel,
                              const std::function<void()>& beside) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12.0f, ImGui::GetStyle().ItemSpacing.y});
    kavri_studio::OledScreenSpec spec = kavri_studio::oled_screen_new(def.accent);
    spec = kavri_studio::oled_screen_with_size(spec, std::max(def.screen_width, 48.0f),
                                               std::max(def.screen_height, 24.0f));
    spec = kavri_studio::oled_screen_with_glow(spec, def.glow);
    panel(with_effect_screen_grid(spec));
    ImGui::SameLine();
    ImGui::BeginGroup();
    beside();
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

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
    const float available = ImGui::GetContentRegionAvail().x;
    const std::string_view status = tuner_status_text(kavri::Painter::for_current_window(), readout, available);
    detail::show_elided_line(status, kStatusFont, readout.status_color, available);
}

std::string card_status_text(const kavri::TextCatalog& catalog, bool enabled, std::string_view summary) {
    if (enabled) return std::string(summary);
    std::string text(kavri::translate_text(catalog, "Bypassed"));
    text += " \u00b7 ";
    text += summary;
    return text;
}

kavri::IconId card_header_icon(bool flag) { return static_cast<kavri::IconId>((flag ? 1 : 0) ^ 5); }

void show_card_header_line(kavri::KitContext& kit, const kavri::TextCatalog& catalog, const CardHeader& header) {
    // One region per card title, so that cards side by side keep apart.
    ImGui::PushID(header.title.data(), header.title.data() + header.title.size());
    detail::show_child_region("card-header", {ImGui::GetContentRegionAvail().x, kCardHeaderHeight},
                              ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse,
                              [&] { show_card_header_text(kit, catalog, header); });
    ImGui::PopID();
}

void show_card_header_text(kavri::KitContext& kit, const kavri::TextCatalog& catalog, const CardHeader& header) {
    const float top = ImGui::GetCursorPosY();
    const float height = std::max(ImGui::GetContentRegionAvail().y, kCardIconCell);
    const auto centre = [&](float item_height) {
        ImGui::SetCursorPosY(top + std::max((height - item_height) / 2.0f, 0.0f));
    };
    const kavri::TextFont title_font{kavri::FontFamily::Emphasis, 13.0f};
    centre(title_font.size);
    detail::show_text_line(header.title, title_font, header.title_color);
    ImGui::SameLine(0.0f, 6.0f);
    centre(kStatusFont.size);
    const float status_width = ImGui::GetContentRegionAvail().x - kCardIconCell - 6.0f;
    detail::show_elided_line(card_status_text(catalog, header.enabled, header.summary), kStatusFont,
                             header.status_color, status_width);
    if (ImGui::IsItemHovered()) kavri::show_tooltip_text(header.summary);
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - kCardIconCell, 0.0f);
    centre(kCardIconCell);
    show_card_header_icon(kit, header);
}

void show_card_header_icon(kavri::KitContext& kit, const CardHeader& header) {
    const kavri::detail::Interaction cell = kavri::detail::interact(
        kit, kavri::detail::widget_ids("card-header-icon"), kCardIconCell, kCardIconCell, kavri::ButtonSense::Hover);
    const kavri::Rect& r = cell.response.rect;
    if (cell.visible) {
        kavri::draw_icon(card_header_icon(header.icon_flag), kavri::Painter::for_current_window(),
                         {r.left + 1.0f, r.top + 1.0f, r.right - 1.0f, r.bottom - 1.0f},
                         kavri::detail::faded(header.status_color));
    }
}

kavri::KitResponse show_module_knob(bool enabled, rack::ModuleKind kind, std::size_t control, kavri::KnobSpec spec,
                                    float reset) {
    const std::string salt = std::to_string(static_cast<std::size_t>(rack::kind_index(kind)) * 64 + control);
    spec.id_salt = salt;
    spec = kavri::knob_diameter(spec, 38.0f);
    const auto index = rack::kind_index(kind);
    spec.tall_label = (index == 18 || index == 20) && ImGui::GetContentRegionAvail().x < 118.0f;
    spec = kavri::knob_reset_value(spec, reset);
    ImGui::BeginDisabled(!enabled);
    const kavri::KitResponse response = kavri::show_knob(spec);
    ImGui::EndDisabled();
    return response;
}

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
