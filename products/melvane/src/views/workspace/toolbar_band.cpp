/*
 * Draws the row above the stage and turns clicks on its transport bar into app actions. The frame
 * function resolves theme and language, then hands the row rectangle to the row function, which
 * places its groups from left to right and gives the companion control whatever width is left.
 * Controls don't change the project here: they append to the shared action list. The popup panel
 * and the companion group are small layout wrappers that set margins or spacing, run their
 * contents and put the ImGui state back.
 */
#include "views/workspace/toolbar_band.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/i18n/app_texts.hpp"
#include "kavri/components/segmented_control.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"
#include "kavri_pitch/transport_bar.hpp"
#include "views/workspace/inset_frame.hpp"
#include "views/workspace/page.hpp"
#include "views/workspace/stage_tools.hpp"
#include "views/workspace/toolbars.hpp"

namespace app::views {

namespace {

constexpr float kToolbarRow = 28.0f;

// Maps a request from the transport bar to the app action of the same meaning, so the bar itself
// needs no knowledge of app actions.
AppAction transport_action(kavri_pitch::TransportRequest request) {
    using R = kavri_pitch::TransportRequest;
    switch (request) {
        case R::TransportPlay:
            return action::TransportPlay{};
        case R::TransportPause:
            return action::TransportPause{};
        case R::TransportStop:
            return action::TransportStop{};
        case R::TransportToggleLoop:
            return action::TransportToggleLoop{};
        case R::TransportToggleMonitor:
            return action::TransportToggleMonitor{};
        case R::ToggleRecording:
            return action::ToggleRecording{};
    }
    // The switch has no default case, so a value it does not list ends here and stops the
    // transport.
    return action::TransportStop{};
}

}  // namespace

ToolbarWidth toolbar_width_classes(float available_width) {
    // The NaN test has to come first: std::max(NaN, 240) compares false and would hand back NaN. A
    // width of 1100 is neither narrow nor wide.
    const float w = std::max(std::isnan(available_width) ? 0.0f : available_width, 240.0f);
    return {w, w < 1080.0f, w >= 1180.0f};
}

void show_catalog_row_frame(const ViewContext& view, ViewState& state, const CompanionInsert& companion,
                            AppActionList& actions) {
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(*kavri::current_kit_context());
    const kavri::TextCatalog texts = app_text_catalog(state.ui_language);
    show_inset_frame(
        "pitch-toolbar-band", {12.0f, 12.0f, 6.0f, 6.0f}, kToolbarRow, palette.surface, [&](const kavri::Rect& row) {
            // The width class is judged on the row the frame hands to its body, not on the window.
            show_stage_toolbar_row(view, state, companion, texts, toolbar_width_classes(row.width()), row, actions);
        });
}

void show_stage_toolbar_row(const ViewContext& view, ViewState& state, const CompanionInsert& companion,
                            const kavri::TextCatalog& texts, const ToolbarWidth& width, const kavri::Rect& row,
                            AppActionList& actions) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {width.narrow ? 4.0f : 6.0f, 0.0f});
    std::vector<kavri_pitch::TransportRequest> requests;
    kavri_pitch::show_transport_bar(transport_snapshot(view), {.compact = width.narrow, .show_meter = width.wide},
                                    texts, requests);
    // The bar only collects requests; they become actions once it has been drawn, in the order
    // they were made.
    for (kavri_pitch::TransportRequest r : requests) actions.push_back(transport_action(r));

    ImGui::SameLine();
    kavri::add_vertical_divider();
    ImGui::SameLine();
    show_scale_toolbar(view, state, texts, width.narrow, actions, [&](const ScaleChoice& choice) {
        show_view_popup_panel([&](kavri::Color accent_text) {
            show_custom_scale_popover(choice.locked, choice, view.clip, texts, accent_text, actions);
        });
    });

    ImGui::SameLine();
    // The left edge is capped at the row's end, so when the earlier controls overrun the row the
    // rest has zero width, not a negative one.
    const kavri::Rect rest{std::min(ImGui::GetCursorScreenPos().x, row.right), row.top, row.right, row.bottom};
    kavri::KitContext& kit = *kavri::current_kit_context();
    kavri::detail::show_placed_group(kit, kavri::KitId{ImGui::GetID("pitch-toolbar-sorvint-group")}, rest, true,
                                     [&] { show_companion_button_group(companion, state.ui_language, actions, rest.width()); });
    ImGui::PopStyleVar();
}

void show_view_popup_panel(const std::function<void(kavri::Color accent_text)>& body) {
    constexpr float kSide = 8.0f;
    constexpr float kEnd = 6.0f;
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(*kavri::current_kit_context());
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // ImGui's available-width query and its full-width items read different rectangles, so the
    // right edge is moved in both and put back after the body.
    const float right = window->WorkRect.Max.x;
    // The right margin: the contents' available width ends 8 points short.
    window->WorkRect.Max.x = right - kSide;
    window->ContentRegionRect.Max.x = right - kSide;
    ImGui::SetCursorScreenPos({at.x + kSide, at.y + kEnd});
    // The group fixes the left edge for new lines; without it the body's second line would start
    // back at the unpadded margin.
    ImGui::BeginGroup();
    body(palette.accent_text);
    ImGui::EndGroup();
    window->WorkRect.Max.x = right;
    window->ContentRegionRect.Max.x = right;
    ImGui::Dummy({0.0f, kEnd});
}

// Changes only the horizontal spacing; the vertical one is passed on from the current style.
void show_companion_button_group(const CompanionInsert& companion, kavri::UiLanguage language, AppActionList& actions,
                                 float max_width) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4.0f, ImGui::GetStyle().ItemSpacing.y});
    show_companion_toolbar_button(companion, language, actions, max_width);
    ImGui::PopStyleVar();
}

}  // namespace app::views
