/*
 * Draws the dialogs of one frame and turns what the user does in them into view-state changes and
 * queued actions. The pass shows the about, shortcut and unsaved-changes dialogs while their open
 * flags are set, then hands the settings, export and save-preset bodies to the modal sheets as
 * callbacks. A body writes its choices into the view state and pushes an action where more than
 * that state has to change. The two apply functions translate a dialog's result code into flags
 * and actions, apart from the drawing.
 */
#include "app/views/shell/dialogs.hpp"

// Sections: choice tables, About and shortcut sheets, unsaved changes,
// settings body, export body, save-preset body, the dialogs of a pass.

#include <imgui.h>
#include <imgui_stdlib.h>

#include <array>
#include <string>

#include "app/i18n/app_texts.hpp"
#include "app/views/sheets/app_modal_sheets.hpp"
#include "app/views/shell/shared_labels.hpp"
#include "engine/model/project.hpp"
#include "kavri/buttons.hpp"
#include "kavri/components/select.hpp"
#include "kavri/dialogs/about_sheet.hpp"
#include "kavri/dialogs/decision_dialog.hpp"
#include "kavri/dialogs/shortcut_keys.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/theme.hpp"
#include "kavri_pitch/app_mark.hpp"

namespace app::views {

namespace {

constexpr float kBodyRowSpacing = 10.0f;
// The code takes a line of this text as 1.2 times the size, so 14.4 pixels high.
constexpr float kRowLabelSize = 12.0f;
constexpr kavri::IconId kSaveIcon = 65;

// Gives an owned copy of the translation, for places that need a std::string or a null-terminated
// pointer instead of a view.
std::string text_of(const kavri::TextCatalog& catalog, std::string_view key) {
    return std::string(kavri::translate_text(catalog, key));
}

// ---- About and shortcut sheets ------------------------------------------------

void show_about_sheet(kavri::KitContext& context, ViewState& state, const kavri::TextCatalog& catalog) {
    kavri::AboutDialog about =
        kavri::new_about_dialog("melvane", "Melvane", "0.1.0", text_of(catalog, "dialog.about_tagline"));
    about.id = kavri::KitId::of("melvane-about-modal");
    const kavri::ThemePalette palette = kavri::resolve_context_theme(context);
    // The palette is captured by value, so the painter does not depend on this function's local
    // variable when the dialog calls it.
    about.mark = kavri::MarkPainter([palette](const kavri::Painter& painter, const kavri::Rect& rect) {
        kavri_pitch::paint_app_mark(painter, rect, palette);
    });
    about.facts = {{text_of(catalog, "about.pitch_analysis"), "SwiftF0 Neural ONNX + Vocal YIN"},
                   {text_of(catalog, "about.companion"), "Sorvint.vst3"}};
    about = kavri::about_dialog_with_text_b(std::move(about), text_of(catalog, "start.hint"));
    about = kavri::about_dialog_with_min_width(std::move(about), 500.0f);
    kavri::AboutSheetParts parts;
    parts.offer_notices = false;  // the program has no notices page to open
    apply_about_result(state, kavri::show_about_dialog(about, context, parts));
}

void show_shortcut_sheet(kavri::KitContext& context, ViewState& state, const kavri::TextCatalog& catalog) {
    const kavri::ShortcutsDialogSpec spec{kavri::KitId::of("melvane-shortcuts-modal"), app_shortcut_groups(catalog),
                                          std::nullopt, std::nullopt, 620.0f};
    if (kavri::show_shortcuts_dialog(context, spec)) state.shortcuts_open = false;
}

// ---- unsaved changes ------------------------------------------------------------

void show_close_confirm(kavri::KitContext& context, const ViewContext& view, ViewState& state,
                        AppActionList& actions, const kavri::TextCatalog& catalog) {
    kavri::DecisionDialog dialog;
    dialog.id = kavri::KitId::of("melvane-close-confirm");
    dialog.kind = kavri::DecisionKind::Custom;
    dialog.text = "Melvane";
    dialog.custom_body = text_of(catalog, "dialog.unsaved_body");
    // The project pointer may be null, so it is tested before the name is read. An unnamed project
    // leaves the detail unset.
    if (view.project && !view.project->name.empty()) dialog.detail = view.project->name;
    apply_close_confirm_result(kavri::show_decision_dialog(dialog, context), state, actions);
}

// ---- body pieces ------------------------------------------------------------------

// One text button per choice, the current one in the selected style; the
// index of the clicked one.
std::optional<std::size_t> show_choice_buttons(std::span<const std::string> labels, std::size_t current) {
    std::optional<std::size_t> clicked;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        // Gives each button an ID scope of its own, so that two choices whose translated labels
        // happen to be equal do not collide.
        ImGui::PushID(static_cast<int>(i));
        kavri::ButtonSpec button = kavri::secondary_button(labels[i]);
        // A current index past the end of the labels matches no button, so the row then shows
        // nothing as selected.
        button.active = i == current;
        if (kavri::show_text_button(button).clicked) clicked = i;
        ImGui::PopID();
    }
    return clicked;
}

void show_heading(const kavri::ThemePalette& palette, const kavri::TextCatalog& catalog, std::string_view key) {
    show_section_heading(kavri::translate_text(catalog, key), palette.text, palette.edge);
}

// The row label in a 96 × 24 cell, then the cursor after it on the same line.
void show_row_label(const kavri::ThemePalette& palette, std::string_view text) {
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The dummy item reserves the cell, since the label itself is painted at a fixed position.
    // With the zero spacing of SameLine below, the control starts exactly 96 pixels right of the
    // label's left edge.
    ImGui::Dummy({96.0f, 24.0f});
    // Centred on the row's control, which may be taller than the cell.
    const float row = std::max(24.0f, ImGui::GetFrameHeight());
    // Half of the space left over by the text line goes above it. A 24-pixel row gives (24 - 14.4)
    // / 2 = 4.8 pixels, a 30-pixel row 7.8.
    const float y = at.y + (row - kRowLabelSize * 1.2f) * 0.5f;
    painter.text({at.x, y}, kavri::FontFamily::Proportional, kRowLabelSize, palette.weak_text, text);
    ImGui::SameLine(0.0f, 0.0f);
}

// The kit select `id` over `labels` with `index` chosen (the first when out
// of range); the newly chosen index when the user picks another option.
std::optional<std::size_t> show_select_index(std::string_view id, float width, std::optional<float> popup_width,
                                             std::span<const std::string_view> labels, std::size_t index) {
    std::vector<kavri::SelectOption> options;
    for (std::string_view label : labels) options.push_back({std::nullopt, label});
    kavri::Select select;
    select.id = id;
    select = kavri::select_with_width(select, width);
    if (popup_width) select = kavri::select_with_popup_width(select, *popup_width);
    // An index outside the labels is replaced by 0 for display only. The caller's stored value is
    // not touched unless the user picks something.
    kavri::SelectSelection chosen = index < labels.size() ? index : 0;
    // The choice is passed on only when it changed, is set and lies within the labels, so callers
    // can index their own tables with the result without another check.
    if (kavri::show_select_popup(select, chosen, options).changed && chosen && *chosen < labels.size())
        return static_cast<std::size_t>(*chosen);
    return std::nullopt;
}

}  // namespace

// ---- choice tables ------------------------------------------------------------------

std::size_t export_format_index(std::uint8_t encoding) {
    for (std::size_t i = 0; i < std::size(kExportFormats); ++i)
        if (static_cast<std::uint8_t>(kExportFormats[i].encoding) == encoding) return i;
    // An encoding missing from the table maps to row 0, which keeps the result a usable index for
    // the select. The stored encoding stays as it was until the user picks another format.
    return 0;
}

// Rates are matched exactly, never to the nearest one. A rate missing from the table is shown as
// row 0, as with the formats.
std::size_t export_rate_index(std::uint32_t hz) {
    for (std::size_t i = 0; i < std::size(kExportRates); ++i)
        if (kExportRates[i].hz == hz) return i;
    return 0;
}

// ---- results --------------------------------------------------------------------------

void apply_about_result(ViewState& state, std::uint8_t code) {
    // A code that fits neither branch leaves both flags alone, so the about sheet is shown again
    // in the next frame.
    if (code == kavri::kAboutDismissed) {
        state.about_open = false;
    } else if (code == 3 || code == kavri::kAboutFirstButton || code > 5) {
        state.about_open = false;
        state.shortcuts_open = true;
    }
}

// Saving and discarding both resolve the pending step, with true for save and false for discard,
// while going on with editing has an action of its own. Any other code returns before the flag is
// cleared, so the dialog stays open and nothing is queued in frames without a decision.
void apply_close_confirm_result(std::uint8_t code, ViewState& state, AppActionList& actions) {
    switch (code) {
        case kavri::kDecisionSave: actions.push_back(action::ResolvePending{true}); break;
        case kavri::kDecisionDiscard: actions.push_back(action::ResolvePending{false}); break;
        case kavri::kDecisionKeepEditing: actions.push_back(action::KeepEditing{}); break;
        default: return;
    }
    state.close_confirm_open = false;
}

// Builds the shortcut list as text to show. It binds no keys, so a change to a binding has to be
// repeated here by hand. Labels come from the catalog given, which means the list follows the
// language when it is built again for the next frame.
std::vector<kavri::ShortcutGroup> app_shortcut_groups(const kavri::TextCatalog& catalog) {
    struct Row {
        const char* keys;
        const char* label_key;
    };
    // Makes one group from literal rows: the key text goes through the modifier formatter and the
    // label key through the catalog. The initializer list is valid only during the call, so the
    // rows are converted here and not kept.
    const auto group = [&](const char* title_key, kavri::IconId icon, std::initializer_list<Row> rows) {
        kavri::ShortcutGroup g;
        g.title = text_of(catalog, title_key);
        g.icon = icon;
        for (const Row& row : rows)
            g.rows.push_back({kavri::format_modifier_label(row.keys), text_of(catalog, row.label_key)});
        return g;
    };
    return {
        group("shortcuts.tools_group", 100,
              {{"1 / F1", "tool.select"},
               {"2 / F2", "tool.draw"},
               {"3 / F3", "tool.formant"},
               {"4 / F4", "tool.gain"},
               {"5 / F5", "tool.vibrato"},
               {"6 / F6", "tool.split"},
               {"7 / F7", "tool.warp"},
               {"Alt + Drag", "tool.ripple"},
               {"8 / H", "tool.pan"}}),
        group("menu.file", 65,
              {{"Ctrl / Cmd + S", "file.save"},
               {"R", "file.record_mic"}}),
        group("menu.playback", 104,
              {{"Space", "transport.play"},
               {"Enter", "transport.stop"},
               {"B", "transport.original"},
               {"L", "transport.loop"},
               {"Ctrl / Cmd + Drag", "shortcuts.ctrl_lane_param"},
               {"Ctrl / Cmd + Alt + Drag", "shortcuts.zoom_timeline"}}),
        group("menu.edit", 115,
              {{"Ctrl / Cmd + Z", "action.undo"},
               {"Ctrl / Cmd + Shift + Z / Ctrl / Cmd + Y", "action.redo"},
               {"Ctrl / Cmd + C", "action.copy_notes"},
               {"Ctrl / Cmd + V", "action.paste_notes"},
               {"Ctrl / Cmd + A", "shortcuts.select_all"},
               {"← / →", "shortcuts.step_notes"},
               {"↑ / ↓ (Alt ±10¢ · Shift ±1¢)", "shortcuts.fine_pitch"},
               {"Del / Backspace", "action.delete_notes"},
               {"Ctrl / Cmd + Backspace / Ctrl / Cmd + Del", "action.reset_selected"}}),
        group("menu.view", 102,
              {{"= / -", "shortcuts.zoom_timeline"},
               {"Shift + = / Shift + -", "shortcuts.zoom_pitch"},
               {"0 / F", "shortcuts.fit_view"},
               {"Z", "shortcuts.zoom_selection"}}),
    };
}

// ---- settings body ----------------------------------------------------------------------

void show_settings_body(kavri::KitContext& context, const ViewContext& view, ViewState& state, AppActionList& actions) {
    // Fetched once, before the controls. When the user picks another language below, the rest of
    // this body still uses the old texts for this frame and changes with the next one.
    const kavri::TextCatalog catalog = app_text_catalog(state.ui_language);
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(context);
    // Only the vertical spacing is replaced; the horizontal part is read back from the current
    // style. The push needs the matching pop at the end of the body, so an early return in between
    // would leave the style stack unbalanced.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, kBodyRowSpacing});

    show_heading(palette, catalog, "menu.appearance");
    const std::array<std::string, 3> appearances = {text_of(catalog, "theme.system"), text_of(catalog, "theme.light"),
                                                    text_of(catalog, "theme.dark")};
    // The choice buttons are numbered from 0 in every row, so each row gets a named scope. Without
    // it, the first buttons of the appearance, accent and engine rows would share the same index
    // ID.
    ImGui::PushID("appearance");
    if (const auto chosen = show_choice_buttons(appearances, state.appearance)) {
        // The position in the label array is the stored value: 0 for system, 1 for light, 2 for
        // dark. Reordering the labels would change what a stored number means.
        state.appearance = static_cast<std::uint8_t>(*chosen);
        actions.push_back(action::SetAppearance{state.appearance});
    }
    ImGui::PopID();

    show_heading(palette, catalog, "theme.accent");
    const std::array<std::string, 4> accents = {
        text_of(catalog, "theme.accent_blue"), text_of(catalog, "theme.accent_teal"),
        text_of(catalog, "theme.accent_orange"), text_of(catalog, "theme.accent_graphite")};
    ImGui::PushID("accent");
    if (const auto chosen = show_choice_buttons(accents, state.accent)) {
        // Stored by position as well, so picking the third label, orange, stores 2 and sends the
        // same 2 in the action.
        state.accent = static_cast<std::uint8_t>(*chosen);
        actions.push_back(action::SetAccent{state.accent});
    }
    ImGui::PopID();

    show_heading(palette, catalog, "menu.language");
    // The array position is cast to the language enum to get the name, and the chosen position is
    // cast back the same way below. Both casts rely on the enum values running from 0 without gaps
    // for these ten entries.
    std::array<std::string_view, 10> languages;
    for (std::size_t i = 0; i < languages.size(); ++i)
        languages[i] = kavri::native_language_name(static_cast<kavri::UiLanguage>(i));
    if (const auto chosen = show_select_index("pitch-settings-lang", 240.0f, std::nullopt, languages,
                                              static_cast<std::size_t>(state.ui_language))) {
        state.ui_language = static_cast<kavri::UiLanguage>(*chosen);
        actions.push_back(action::SetLanguage{state.ui_language});
    }

    show_heading(palette, catalog, "fx.track_engine");
    const std::array<std::string, 2> engines = {text_of(catalog, "fx.engine_natural"),
                                                text_of(catalog, "fx.engine_classic")};
    // The engine belongs to the project, not to the view state, so a click only queues an action
    // and the highlight moves once the project itself has changed. Without a project the first
    // engine is shown as selected.
    const auto engine = view.project ? static_cast<std::size_t>(view.project->render_settings.engine) : 0;
    ImGui::PushID("engine");
    if (const auto chosen = show_choice_buttons(engines, engine))
        actions.push_back(action::SetRenderEngine{static_cast<std::uint8_t>(*chosen)});
    ImGui::PopID();

    ImGui::PopStyleVar();
}

// ---- export body -------------------------------------------------------------------------

void show_export_body(kavri::KitContext& context, const ViewContext& view, ViewState& state, AppActionList& actions) {
    const kavri::TextCatalog catalog = app_text_catalog(state.ui_language);
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(context);
    // The body has no control for the scope and sets this value again each time it is drawn, so a
    // different value set elsewhere does not last while the sheet is open.
    state.export_scope = 1;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, kBodyRowSpacing});

    // Filled row for row from the format table, so an index chosen in the select is also the index
    // into that table.
    std::array<std::string_view, std::size(kExportFormats)> formats;
    for (std::size_t i = 0; i < formats.size(); ++i) formats[i] = kExportFormats[i].label;
    show_row_label(palette, kavri::translate_text(catalog, "export.format"));
    if (const auto chosen = show_select_index("pitch-modal-export-encoding", 228.0f, 240.0f, formats,
                                              export_format_index(state.export_encoding))) {
        state.export_encoding = static_cast<std::uint8_t>(kExportFormats[*chosen].encoding);
        // Dither does not apply to float output, so picking it clears the option. Going back to an
        // integer format enables the checkbox again but leaves it unticked.
        if (kExportFormats[*chosen].encoding == codec::AudioEncoding::WavFloat) state.export_dither = false;
    }

    std::array<std::string_view, std::size(kExportRates)> rates;
    for (std::size_t i = 0; i < rates.size(); ++i) rates[i] = kExportRates[i].label;
    show_row_label(palette, kavri::translate_text(catalog, "export.rate"));
    if (const auto chosen = show_select_index("pitch-modal-export-rate", 140.0f, 156.0f, rates,
                                              export_rate_index(state.export_sample_rate)))
        state.export_sample_rate = kExportRates[*chosen].hz;

    // Worked out after the format select, so a format picked in this frame already enables or
    // disables the checkbox drawn next.
    const bool integer_format =
        state.export_encoding != static_cast<std::uint8_t>(codec::AudioEncoding::WavFloat);
    show_dither_option(context, state.export_dither, integer_format, catalog);

    // The button row reports an export click through this local and clears the open flag by itself
    // when its close button is clicked. On a request the sheet is closed here and the action is
    // queued without parameters; the chosen format, rate and dither remain in the view state.
    bool export_requested = false;
    show_export_action_row(view.status == AppStatus::Ready, catalog, export_requested, state.export_open);
    if (export_requested) {
        state.export_open = false;
        actions.push_back(action::Export{});
    }
    ImGui::PopStyleVar();
}

// ---- save-preset body ----------------------------------------------------------------------

void show_save_preset_body(kavri::KitContext& context, ViewState& state, const KnobValues& knobs, AppActionList& actions) {
    const kavri::TextCatalog catalog = app_text_catalog(state.ui_language);
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(context);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, kBodyRowSpacing});

    const std::string label = text_of(catalog, "preset.name_label");
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // One pixel wide but a full text line high: it moves the layout cursor down, so that the input
    // field lands below the painted label.
    ImGui::Dummy({1.0f, kRowLabelSize * 1.2f});
    painter.text({at.x, at.y}, kavri::FontFamily::Proportional, kRowLabelSize, palette.weak_text, label);

    const std::string hint = text_of(catalog, "preset.default_name");
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    // Padding that makes the field 28 pixels high: a 16-pixel font gets (28 - 16) / 2 = 6 above
    // and below. A font larger than 28 pixels gets 0 instead of a negative padding.
    const float pad_y = std::max((28.0f - ImGui::GetFontSize()) * 0.5f, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {8.0f, pad_y});
    // With this flag the call returns true on Enter, not on each edit. The text before the ID is
    // left out, since the label is painted above.
    const bool entered = ImGui::InputTextWithHint("##preset-name", hint.c_str(), &state.preset_name,
                                                  ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::PopStyleVar();

    // The cleaned name, not the raw text, decides whether saving is possible, and it is also the
    // name the action carries.
    const std::string name = clean_preset_name(state.preset_name);
    kavri::ButtonSpec save = kavri::primary_button(kavri::translate_text(catalog, "file.save"));
    save.leading_icon = kSaveIcon;
    save.size = kavri::ButtonSize::Medium;
    const bool clicked = kavri::add_text_button_enabled(!name.empty(), save).clicked;
    ImGui::SameLine();
    kavri::ButtonSpec close = kavri::ghost_button(kavri::translate_text(catalog, "action.close"));
    close.size = kavri::ButtonSize::Medium;
    if (kavri::add_text_button(close).clicked) state.save_preset_open = false;
    // Enter in the field does not go through the button, so the button's disabled state cannot
    // hold it back. The empty test is therefore needed here too; with an empty name Enter leaves
    // the sheet open.
    if ((clicked || entered) && !name.empty()) {
        state.save_preset_open = false;
        actions.push_back(action::SaveCustomPreset{name, knobs});
    }
    ImGui::PopStyleVar();
}

// ---- the dialogs of a pass ---------------------------------------------------------------------

void show_app_dialogs(kavri::KitContext& context, const ViewContext& view, ViewState& state,
                      AppActionList& actions, const KnobValues& knobs) {
    const kavri::TextCatalog catalog = app_text_catalog(state.ui_language);
    // The about sheet comes before the shortcut sheet because its result can set shortcuts_open.
    // In this order the shortcut sheet already appears in the same frame.
    if (state.about_open) show_about_sheet(context, state, catalog);
    if (state.shortcuts_open) show_shortcut_sheet(context, state, catalog);
    if (state.close_confirm_open) show_close_confirm(context, view, state, actions, catalog);
    // The bodies capture this function's parameters by reference, so they have to run during these
    // calls and must not be stored for later.
    show_app_modal_sheet_a(context, state, [&] { show_settings_body(context, view, state, actions); });
    show_app_modal_sheet_b(context, state, [&] { show_export_body(context, view, state, actions); });
    show_app_modal_sheet_c(context, state, [&] { show_save_preset_body(context, state, knobs, actions); });
}

}  // namespace app::views
