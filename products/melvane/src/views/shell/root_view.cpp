/*
 * Draws one frame of the main window and returns the actions gathered on the way. Shortcuts are
 * handled first, then the workspace page is drawn in an undecorated ImGui window, followed by the
 * status bar, notice, start screen, dialogs and companion windows. The view context is only read,
 * the view state is changed in place, and the action list is passed along for the caller to carry
 * out afterwards.
 */
#include "app/views/shell/root_view.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "app/i18n/app_texts.hpp"
#include "app/state/app_state.hpp"
#include "app/views/shell/dialogs.hpp"
#include "app/views/shell/shortcuts.hpp"
#include "app/views/shell/start_status_notice.hpp"
#include "app/views/shell/title_menus.hpp"
#include "app/state/clip/clip_view.hpp"
#include "app/views/workspace/canvas_host.hpp"
#include "app/views/workspace/inspector.hpp"
#include "app/views/workspace/lanes.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/window_edges.hpp"
#include "kavri/window_requests.hpp"
#include "app/state/custom_presets/knob_values.hpp"
#include "views/workspace/page.hpp"
#include "views/workspace/stage_tools.hpp"

namespace app {

namespace {

constexpr float kDropHintHeight = 44.0f;
constexpr float kDropHintPadding = 22.0f;

// The "Open Vocal Audio…" pill over the whole window while files are dragged over it.
void paint_file_drop_hint(kavri::KitContext& context, const ViewState& state, const kavri::ThemePalette& palette) {
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    // The foreground list is rendered over the ImGui windows, so the pill covers them whatever the
    // order of the calls.
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const kavri::Painter painter(*list, &context.fonts());
    const std::string text(kavri::translate_text(app_text_catalog(state.ui_language), "file.open_audio"));
    const kavri::LaidOutText laid = layout_plain_text(painter, text, {kavri::FontFamily::Emphasis, 14.0f});
    // Text plus padding, capped to leave 16 pixels on either side. A 100-pixel text gives 144; in
    // a 400-pixel window the cap is 368. The inner max keeps a window narrower than 32 pixels from
    // giving a negative width.
    const float width = std::min(laid.width + 2.0f * kDropHintPadding, std::max(size.x - 32.0f, 0.0f));
    const kavri::Rect pill{(size.x - width) * 0.5f, (size.y - kDropHintHeight) * 0.5f, (size.x + width) * 0.5f,
                           (size.y + kDropHintHeight) * 0.5f};
    const kavri::Color fill = palette.dark ? kavri::color_from_unmultiplied(0x16, 0x19, 0x22, 238)
                                           : kavri::color_from_unmultiplied(255, 255, 255, 246);
    painter.fill_rect(pill, kavri::CornerRadius::same(20), fill);
    painter.stroke_rect(pill, kavri::CornerRadius::same(20), kavri::Stroke{1.5f, palette.accent},
                        kavri::StrokeSide::Inside);
    kavri::paint_text_galley(painter, pill.left + (pill.width() - laid.width) * 0.5f,
                             pill.top + (pill.height() - laid.height) * 0.5f, laid, palette.text);
}

// The stage's panes: the note canvas and its lanes over the clip (none
// without a prepared clip), the inspector with the global preset row, and
// the vocal track's companion insert.
views::WorkspacePanes workspace_panes(kavri::KitContext& context, const ViewContext& view, ViewState& state,
                                      AppActionList& actions) {
    // The panes are callbacks that run after this function has returned. They use only the objects
    // passed in by reference and a static feed, so a local variable must not be captured here.
    views::WorkspacePanes panes;
    panes.companion = view.companion;
    panes.inspector = [&](const kavri::Rect&) {
        views::show_inspector_panel(
            context, view, state, actions,
            [&](float label_width, std::string_view label, bool modified, const KnobValues& current) {
                views::show_global_preset_row(label_width, label, modified, state.active_preset, current,
                                              view.custom_presets, app_text_catalog(state.ui_language), actions);
            });
    };
    if (!view.clip_view) {
        // Without a clip (an empty project, a failed open) the canvas shows its empty-state hint.
        static const CanvasFeed kNoClip;
        panes.canvas = [&](const kavri::Rect&) { views::show_note_canvas_panel(context, kNoClip, view, state, actions); };
    } else {
        panes.canvas = [&](const kavri::Rect&) {
            views::show_note_canvas_panel(context, view.clip_view->canvas, view, state, actions);
        };
        panes.lanes = [&](const kavri::Rect&) {
            views::show_lane_panel(context, view.clip_view->canvas, view, state, actions);
        };
    }
    return panes;
}

}  // namespace

AppActionList show_main_window(kavri::KitContext& context, const ViewContext& view, ViewState& state) {
    AppActionList actions;
    // Runs before the views, so that they already draw with whatever state the keys have changed
    // in this frame.
    views::handle_shortcuts(context, view, state, actions);
    const kavri::ThemePalette palette = kavri::resolve_context_theme(context);
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos({0.0f, 0.0f});
    // The page ends above the status bar, so that nothing it shows lies under it.
    ImGui::SetNextWindowSize({size.x, std::max(size.y - views::kStatusBarHeight, 0.0f)});
    // Border, rounding and padding are zeroed so that the page fills its area edge to edge. The
    // pops after End must match: three variables and one colour.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    ImGui::PushStyleColor(ImGuiCol_WindowBg, kavri::to_imgui_color(palette.window));
    // NoBringToFrontOnFocus keeps a click on the page from raising it over the other windows. End
    // has to follow whatever Begin returns.
    ImGui::Begin("melvane-main", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    views::show_title_menu_driver(context, view, state, actions, views::workspace_title_content(view));
    views::show_workspace_page(view, state, actions, workspace_panes(context, view, state, actions));
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    views::show_status_bar(view, state);

    views::show_floating_notice(context, view, state, actions);
    views::show_start_screen(context, view, state, actions);
    // Without a project the dialogs get default knob values, and a preset saved then carries
    // those.
    views::show_app_dialogs(context, view, state, actions, view.project ? project_knobs(*view.project) : KnobValues{});
    // The callback is optional, so it is tested before the call.
    if (view.show_companion_windows) view.show_companion_windows(context);
    // Read again in every frame, so the hint goes away as soon as no files hover over the window.
    state.file_drop_hover = kavri::files_hovered(context);
    if (state.file_drop_hover) paint_file_drop_hint(context, state, palette);
    kavri::handle_window_edge_resize(context);
    return actions;
}

}  // namespace app
