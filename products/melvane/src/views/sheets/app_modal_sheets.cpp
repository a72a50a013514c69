/*
 * Wraps modal sheets around bodies supplied by the caller, and draws the dither checkbox and
 * button row of the export form. The sheet value picks both an open flag in the view state and a
 * row of the sheet table. The flag is tested before the modal is built, and cleared when the modal
 * reports that it was closed.
 */
#include "app/views/sheets/app_modal_sheets.hpp"

#include <imgui.h>

#include <string>

#include "app/i18n/app_texts.hpp"
#include "kavri/buttons.hpp"

namespace app::views {

namespace {

struct SheetRow {
    const char* id;
    const char* title_key;
    float width;
};

// Indexed by the numeric value of AppSheet, so the rows must stay in the enum's order.
constexpr SheetRow kSheets[] = {
    {"melvane-settings-modal", "dialog.settings_title", 440.0f},
    {"melvane-export-modal", "dialog.export_title", 400.0f},
    {"melvane-save-preset-modal", "preset.save_modal_title", 380.0f},
};

constexpr kavri::IconId kExportIcon = 61;

}  // namespace

// Hands out a reference into the view state, so that a caller can clear the flag through it.
// SavePreset leaves the switch and takes the last return.
bool& app_sheet_open_flag(ViewState& state, AppSheet sheet) {
    switch (sheet) {
        case AppSheet::Settings: return state.settings_open;
        case AppSheet::Export: return state.export_open;
        case AppSheet::SavePreset: break;
    }
    return state.save_preset_open;
}

kavri::ModalSpec app_sheet_spec(AppSheet sheet, const kavri::TextCatalog& catalog) {
    const SheetRow& row = kSheets[static_cast<std::size_t>(sheet)];
    kavri::ModalSpec spec =
        kavri::new_modal_spec(kavri::KitId::of(row.id), std::string(kavri::translate_text(catalog, row.title_key)));
    spec = kavri::modal_with_width(std::move(spec), row.width);
    return kavri::modal_with_close_label(std::move(spec), std::string(kavri::translate_text(catalog, "action.close")));
}

void show_app_modal_sheet(kavri::KitContext& context, ViewState& state, AppSheet sheet,
                          const std::function<void()>& body) {
    bool& open = app_sheet_open_flag(state, sheet);
    if (!open) return;
    const kavri::ModalResult result = kavri::show_modal(context, app_sheet_spec(sheet, app_text_catalog(state.ui_language)), body);
    if (result.closed) open = false;
}

void show_dither_option(kavri::KitContext& context, bool& dither, bool enabled, const kavri::TextCatalog& catalog) {
    ImGui::BeginDisabled(!enabled);
    const std::string label(kavri::translate_text(catalog, "export.dither"));
    ImGui::Checkbox(label.c_str(), &dither);
    ImGui::EndDisabled();
    // EndDisabled submits no item, so the rectangle read here is still the checkbox's, as the
    // accessibility node needs.
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    context.report_access_node({kavri::KitId::of("export-dither"), kavri::AccessRole::CheckBox, label,
                                dither ? "on" : "off", dither, enabled, {min.x, min.y, max.x, max.y}});
}

void show_export_action_row(bool export_enabled, const kavri::TextCatalog& catalog, bool& export_requested,
                            bool& export_open) {
    kavri::ButtonSpec start = kavri::primary_button(kavri::translate_text(catalog, "file.export_audio"));
    start.leading_icon = kExportIcon;
    start.size = kavri::ButtonSize::Medium;
    // The request is set on a click and left alone otherwise, so the caller has to start it at
    // false.
    if (kavri::add_text_button_enabled(export_enabled, start).clicked && export_enabled) export_requested = true;
    ImGui::SameLine();
    kavri::ButtonSpec close = kavri::ghost_button(kavri::translate_text(catalog, "action.close"));
    close.size = kavri::ButtonSize::Medium;
    if (kavri::add_text_button(close).clicked) export_open = false;
}

}  // namespace app::views
