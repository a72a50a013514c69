// The shell's frame: background, title bar, deck, status bar, body, then the
// dialogs on top.

#include "sorvint/views/shell/layout.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "kavri/components/status_bar.hpp"
#include "kavri/hosted/window_titlebar.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/painter.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/views/panels/audio_alert.hpp"
#include "sorvint/views/panels/settings.hpp"
#include "sorvint/views/panels/side.hpp"
#include "sorvint/views/panels/voices.hpp"
#include "sorvint/views/shell/about.hpp"
#include "sorvint/views/shell/menu_bar.hpp"
#include "sorvint/views/shell/regions.hpp"
#include "sorvint/views/shell/title_brand.hpp"
#include "sorvint/views/shell/wrappers.hpp"

namespace sorvint {

namespace {

// Matches the 26 point row in which title_brand_show centres its texts, so the two have to change
// together; a lower region would clip them.
constexpr float kTitleRow = 26.0f;
// Width kept clear at the right end of the title bar, taken off before the left region is sized.
constexpr float kTitleRightRoom = 55.0f;
constexpr float kStatusBarHeight = 29.0f;
// NoBackground lets the fill painted on the background draw list show through the shell window and
// its regions.
constexpr ImGuiWindowFlags kRegionFlags = ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar |
                                          ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoDecoration;

// Runs `contents` in a child region `size` large at the cursor, with no padding.
void region(const char* id, ImVec2 size, const std::function<void()>& contents) {
    // BeginChild reads the padding when it opens the child, so it is popped straight after and
    // windows opened by the contents keep the normal value.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    const bool shown = ImGui::BeginChild(id, size, false, kRegionFlags);
    ImGui::PopStyleVar();
    if (shown) contents();
    // ImGui needs EndChild even when BeginChild returned false, which is why it stands outside the
    // test.
    ImGui::EndChild();
}

// Takes the state the menus show, once per frame. The voice name stays empty when there is no
// current voice, only a voice of User origin can be deleted, and settings_open is true for any
// open panel, not just Settings.
MenuBarState menu_state(const ShellModel& model, const EditorViewState& view) {
    MenuBarState state;
    if (model.current.origin != VoiceOrigin::None) state.voice_name = model.current.name;
    state.can_delete_voice = model.current.origin == VoiceOrigin::User;
    state.settings_open = view.open_panel != EditorPanel::None;
    state.modules_view = view.modules_view;
    return state;
}

// Measures the menu titles before anything is drawn, because the brand text to their left has to
// know how much width to leave them.
void title_bar(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view, EditorActionList& actions,
               const kavri::ThemePalette& palette) {
    const auto titles = plugin_menu_titles(text_catalog_for(kavri::read_active_language(kit)));
    const float menu_width = kavri::measure_label_row_width(kavri::Painter::for_current_window(), titles);
    const MenuBarState menus = menu_state(model, view);
    const std::uint8_t result = kavri::show_window_titlebar(
        kit, {palette.surface, palette.edge}, kavri::window_control_labels(kit), kavri::TitlebarFlags::None,
        kavri::TitlebarDrag{.mode = 0, .start_drag = nullptr}, [&]() -> std::uint8_t {
            const float spacing = ImGui::GetStyle().ItemSpacing.x;
            // With 400 points available and a spacing of 8 the left region gets 400 - 55 - 8 =
            // 337. In a very narrow window the result stops at 0.
            const float left = std::max(ImGui::GetContentRegionAvail().x - kTitleRightRoom - spacing, 0.0f);
            bool activated = false;
            // ImGui takes a child width of 0 as all the remaining space, so without this test an
            // empty region would cover the room kept on the right.
            if (left > 0.0f) {
                region("sorvint-title-left", {left, kTitleRow}, [&] {
                    // A logo click is noted here and leaves the callback as the code 1, which is
                    // tested once the title bar has been drawn.
                    activated = title_brand_show(kit, model.title, menu_width).logo_activated;
                    ImGui::SameLine();
                    // The menus get their ticks from the state taken earlier, while the View menu
                    // writes its choice into view.modules_view itself.
                    show_plugin_menu_bar(kit, menus, view.modules_view, actions);
                });
            }
            return activated ? 1 : 0;
        });
    // Opening the dialog is only requested here; the request goes back to the caller with the
    // other actions.
    if (result == 1) push_editor_action(actions, action::SetAboutOpen{true});
}

// The split handle as a node: its id text as label, the pane's width as value.
void report_split(kavri::KitContext& kit, const kavri::KitResponse& handle, std::string_view id, float width) {
    // The width is rounded to the nearest whole number, so 240.6 is reported as "241".
    kit.report_access_node({handle.id, kavri::AccessRole::Other, std::string(id), std::to_string(std::lround(width)),
                            false, true, handle.rect});
}

// Shared by the centre, the studio rail and the side panel, so that their frames line up across
// the splits.
constexpr Margins kPaneMargins{12.0f, 12.0f, 10.0f, 10.0f};

// The rack page in the centre's frame.
void centre(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view, EditorActionList& actions) {
    // Measured before show_inset runs, so the rack region is given the size of the whole pane and
    // not what is left inside the margins.
    const ImVec2 pane = ImGui::GetContentRegionAvail();
    show_inset(kit, kPaneMargins, [&] {
        (void)show_rack_region(
            pane.x, pane.y, model.audio_problem,
            {[&](const std::string& message) { audio_alert_popover(kit, message, view, actions); },
             [&] { show_rack_page(kit, model, view, actions); }});
    });
}

// The studio rail in the same frame.
void studio_rail(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view, EditorActionList& actions) {
    // model.rack is dereferenced without a test, so it must point to a live rack; shell_model_from
    // sets it from the snapshot.
    show_inset(kit, kPaneMargins, [&] {
        (void)show_right_studio_rail(kit, *model.rack, model.signal_moving, view, actions,
                                     [&] { show_master_level_control(kit, model, view, actions); });
    });
}

// The side panel's tabs over the voices rail or the modules rail, inside the
// panes' margins like the centre and the rail.
void side_panel(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view, EditorActionList& actions) {
    // Both rails are handed over as callbacks, and the voices rail takes two more for its toolbar
    // and lists. The tabs and the rail frame therefore need neither the model nor the action
    // queue.
    show_inset(kit, kPaneMargins, [&] {
        (void)show_side_panel_tabs(
            kit, view, [&] { show_modules_rail(kit, model, view, actions); },
            [&] {
                (void)show_voices_rail(kit, view,
                                       {[&] { show_voices_toolbar(kit, model, view, actions); },
                                        [&] { show_voices_lists(kit, model, view, actions); }});
            });
    });
}

// Nests up to two splits: the outer one holds the side panel and "the other side", which is either
// the centre alone or a second split of studio rail and centre.
void body(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view, EditorActionList& actions,
          float width) {
    const BodyPanes panes = body_panes_for(width);
    const auto run_centre = [&](const kavri::Rect&) { centre(kit, model, view, actions); };
    // A narrow body draws the centre without any split, so the pane widths stored in the view stay
    // as they were for when the window grows again.
    if (panes == BodyPanes::CentreOnly) {
        run_centre({});
        return;
    }
    const auto other_side = [&](const kavri::Rect& rect) {
        // CentreOnly has already returned, so this is the SidePanel case and the centre takes the
        // whole rest.
        if (panes != BodyPanes::SidePanelAndRail) {
            run_centre(rect);
            return;
        }
        // The inner split in a region that never scrolls.
        region("sorvint-right-body", ImGui::GetContentRegionAvail(), [&] {
            const kavri::KitResponse handle = kavri::show_split_pane(
                right_split_spec(), view.right_pane_width,
                [&](const kavri::Rect&) { studio_rail(kit, model, view, actions); }, run_centre);
            // The report comes after the split is drawn because it needs the id and rectangle in
            // the handle's response.
            report_split(kit, handle, "sorvint-right-split", view.right_pane_width);
        });
    };
    const kavri::KitResponse handle = kavri::show_split_pane(
        left_split_spec(), view.left_pane_width, [&](const kavri::Rect&) { side_panel(kit, model, view, actions); },
        other_side);
    report_split(kit, handle, "sorvint-left-split", view.left_pane_width);
}

}  // namespace

// The two minimum sizes add up to 600, which fits into the 760 from which body_panes_for first
// asks for this split.
kavri::SplitPaneSpec left_split_spec() {
    return kavri::split_pane_min_sizes(
        kavri::split_pane_default_size(kavri::split_pane_spec("sorvint-left-split", kavri::SplitPlacement::FirstLeft),
                                       kDefaultLeftPaneWidth),
        180.0f, 420.0f);
}

// The two minimum sizes add up to 510. This split is drawn inside the second pane of the left
// split, and only from a body width of 1020.
kavri::SplitPaneSpec right_split_spec() {
    return kavri::split_pane_min_sizes(
        kavri::split_pane_default_size(kavri::split_pane_spec("sorvint-right-split", kavri::SplitPlacement::FirstRight),
                                       kDefaultRightPaneWidth),
        190.0f, 320.0f);
}

// Accepts the comma with Ctrl or with Command on any platform. The Command form is tried only when
// the Ctrl form was not found, so one call consumes at most one of them.
bool settings_shortcut_pressed(kavri::KitContext& kit) {
    kavri::InputEventList& events = kit.events();
    return events.consume_key_with(kavri::Key::Comma, kavri::Modifiers::Ctrl) ||
           events.consume_key_with(kavri::Key::Comma, kavri::Modifiers::Command);
}

// Tests run from widest to narrowest and the limits are inclusive: 1020 gives both side panes,
// 1019 the side panel alone, 760 still the side panel, and 759 just the centre.
BodyPanes body_panes_for(float width) {
    if (width >= 1020.0f) return BodyPanes::SidePanelAndRail;
    if (width >= 760.0f) return BodyPanes::SidePanel;
    return BodyPanes::CentreOnly;
}

// Draws one frame and returns the requests raised during it. The model is only read; the view
// state can change in place while the frame is drawn.
EditorActionList show_editor_shell(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view) {
    EditorActionList actions;
    // The shortcut is taken before any widget is drawn, so the key is gone by the time the panels
    // look at the input.
    if (settings_shortcut_pressed(kit)) {
        const bool open = view.open_panel != EditorPanel::None;
        // Works as a toggle for whichever panel is open: with another panel showing, the shortcut
        // closes it and does not switch to Settings.
        push_editor_action(actions, action::ShowPanel{open ? EditorPanel::None : EditorPanel::Settings});
    }
    // Kept for the comparison at the end, since the tabs or the View menu may change the flag
    // during the frame.
    const bool modules_view = view.modules_view;
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(kit);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    kavri::fill_window_background(kavri::Painter(*ImGui::GetBackgroundDrawList()), {0.0f, 0.0f, display.x, display.y},
                                  palette.dark);
    // A window of its own over the display, whatever the host window's padding.
    ImGui::SetNextWindowPos({0.0f, 0.0f});
    // Set on each frame, so the shell follows the display when it is resized.
    ImGui::SetNextWindowSize(display);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    // NoSavedSettings keeps the window out of ImGui's settings file; its place comes from the two
    // calls above.
    ImGui::Begin("sorvint-shell", nullptr, kRegionFlags | ImGuiWindowFlags_NoSavedSettings);
    // Begin has read the three values by now. Popping them here keeps zero padding, borders and
    // rounding from reaching windows opened inside the shell.
    ImGui::PopStyleVar(3);
    {
        title_bar(kit, model, view, actions, palette);
        // The deck, then the body right below whatever it drew.
        ImGui::SetCursorScreenPos({0.0f, kavri::kTitlebarHeight});
        show_deck(kit, model, view, actions);
        // If the deck drew nothing the cursor has not moved, and the last item would still be one
        // from the title bar, so the title bar's height is used instead.
        const float body_top =
            ImGui::GetCursorScreenPos().y > kavri::kTitlebarHeight ? ImGui::GetItemRectMax().y : kavri::kTitlebarHeight;
        // At a display height of 600 the status bar starts at 571. In a window too low for both,
        // it is held at the top of the body and not drawn over the deck.
        const float status_top = std::max(display.y - kStatusBarHeight, body_top);
        ImGui::SetCursorScreenPos({0.0f, status_top});
        kavri::StatusBar status;
        status.id = kavri::KitId::of("sorvint-statusbar");
        status.message = model.status_text;
        status.readout = model.subtitle;
        (void)kavri::show_status_bar_panel(status);
        // The status bar was drawn first, so the cursor has to be moved back up for the body.
        ImGui::SetCursorScreenPos({0.0f, body_top});
        // When the two are equal there is no room left, and a child height of 0 would mean the
        // remaining space to ImGui, not nothing.
        if (status_top > body_top) {
            region("sorvint-body", {display.x, status_top - body_top},
                   [&] { body(kit, model, view, actions, display.x); });
        }
    }
    ImGui::End();
    // The dialogs come after End, so they are submitted outside the shell window and its flags.
    show_sorvint_about(kit, view.about_open, model.format_name, model.preset_folder_text, actions);
    AudioCardInputs audio;
    audio.host_managed = model.host_managed;
    (void)show_settings_sheet(kit, view.open_panel, model.theme, audio, actions);
    (void)show_save_voice_modal(kit, model.current, view, actions,
                                [&] { show_save_voice_body(kit, model, view, actions); });
    show_confirm_dialogs(kit, model, view, actions);
    // A tab or menu row that switched the side panel is drawn at once.
    if (view.modules_view != modules_view) kit.request_repaint();
    return actions;
}

}  // namespace sorvint
