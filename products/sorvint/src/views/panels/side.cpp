/*
 * Sizes and fills the regions around the rack: the tabbed side panel, the rack area, the right
 * rail, the add-effect list and an effect's screen. Much of the content arrives as callbacks, so
 * the code here settles widths, limits and order, and picks which callback runs. The chosen side
 * tab lives in EditorViewState and so carries over from one pass to the next. The small width
 * helpers hold the arithmetic apart from the drawing.
 */
#include "sorvint/views/panels/side.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "kavri/components/segmented_control.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri_studio/oled_screen.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "views/body_layout.hpp"

namespace sorvint {

namespace {

constexpr ImGuiWindowFlags kFixedRegion = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;

}  // namespace

// The position in this array is the tab's meaning: show_side_panel_tabs takes index 0 as voices
// and index 1 as modules, so reordering the entries needs a change there too.
std::array<kavri::Segment, 2> side_panel_tab_segments(const kavri::TextCatalog& catalog) {
    return {{{kavri::translate_text(catalog, "Voices"), 73}, {kavri::translate_text(catalog, "Modules"), 100}}};
}

// Both callbacks have the same type and the modules one comes first, so swapped arguments still
// compile and show the wrong rail under each tab.
kavri::Rect show_side_panel_tabs(kavri::KitContext& kit, EditorViewState& view,
                                 const std::function<void()>& modules_rail, const std::function<void()>& voices_rail) {
    return detail::show_child_region("side-panel", detail::available_at_least(kRegionMinSide), kFixedRegion, [&] {
        const std::array<kavri::Segment, 2> tabs =
            side_panel_tab_segments(text_catalog_for(kavri::read_active_language(kit)));
        kavri::SegmentedControl control;
        control.id = "side-panel-tab";
        control = kavri::segmented_control_with_width(control, ImGui::GetContentRegionAvail().x);
        std::size_t tab = view.modules_view ? 1 : 0;
        // The flag is written before it is read below, so a click shows the new rail in the same
        // pass.
        if (kavri::show_segmented_control(control, tab, tabs).changed) view.modules_view = tab == 1;
        detail::add_space(8.0f);
        if (view.modules_view) {
            modules_rail();
        } else {
            voices_rail();
        }
    });
}

// Takes fixed margins off and stops at zero: 800 by 600 gives 776 by 580, while 10 by 10 gives 0
// by 0 and not a negative size.
kavri::Point rack_region_limit(float width, float height) {
    return {std::max(width - 24.0f, 0.0f), std::max(height - 20.0f, 0.0f)};
}

kavri::Rect show_rack_region(float width, float height, const std::optional<std::string>& alert_message,
                             const RackRegionContent& content) {
    const kavri::Point limit = rack_region_limit(width, height);
    const detail::BoundedRegion region(limit.x, limit.y, false);
    // The alert is drawn before the page and so takes its room first; a message that is present
    // but empty counts as none.
    if (alert_message && !alert_message->empty()) content.audio_alert(*alert_message);
    content.rack_page();
    return region.rect();
}

kavri::Rect show_right_studio_rail(kavri::KitContext& kit, const rack::RackState& rack, bool signal_moving,
                                   EditorViewState& view, EditorActionList& actions, const RailSection& master_level) {
    // Scrolled by the wheel and the other scroll inputs, never with a bar.
    return detail::show_child_region(
        "right-studio-rail", detail::available_at_least(kRegionMinSide), ImGuiWindowFlags_NoScrollbar,
        [&] {
            show_studio_rail_content(kit, ImGui::GetContentRegionAvail().x, rack, signal_moving, view, actions,
                                     master_level);
        });
}

// A content width of 300 gives 276. At 90 the floor applies and gives 80, not 66.
float add_fx_list_width(float content_width) { return std::max(content_width - 24.0f, 80.0f); }

kavri::Rect show_add_fx_list(float content_width, const std::function<void()>& list) {
    // Only the vertical spacing changes, to 2; the pop below must stay paired with this push.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 2.0f});
    const kavri::Rect area = detail::show_shrinking_scroll_area(
        "sorvint-add-fx-scroll", add_fx_list_width(content_width), kAddFxListMaxHeight, list);
    ImGui::PopStyleVar();
    return area;
}

// A screen 184 wide needs at least 434 of available width for the wide layout.
bool effect_screen_is_wide(float available_width, float screen_width) {
    return available_width >= screen_width + 250.0f;
}

void show_effect_screen_layout(const EffectScreenDef& def, std::optional<kavri::Color> override_color,
                               const EffectScreenParts& parts) {
    detail::FixedWidth width(ImGui::GetContentRegionAvail().x);
    parts.title_row();
    detail::add_space(7.0f);
    if (effect_screen_is_wide(ImGui::GetContentRegionAvail().x, def.screen_width)) {
        ImGui::BeginGroup();
        parts.wide();
        ImGui::EndGroup();
        // The wide callback draws screen and controls itself, so the stacked parts below must not
        // run as well.
        return;
    }
    kavri_studio::OledScreenSpec spec = kavri_studio::oled_screen_new(def.accent);
    spec.second_color = override_color;
    // Height is capped at 60: 40 stays 40 and 90 becomes 60. An infinite or NaN height also gives
    // 60, since min alone would not handle NaN reliably.
    const float height = std::isfinite(def.screen_height) ? std::min(def.screen_height, 60.0f) : 60.0f;
    spec = kavri_studio::oled_screen_with_height(spec, height);
    spec.lit = def.lit;
    spec = kavri_studio::oled_screen_with_glow(spec, def.glow);
    parts.screen(with_effect_screen_grid(spec));
    detail::add_space(6.0f);
    parts.controls();
}

}  // namespace sorvint
