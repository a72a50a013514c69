#pragma once
// The main window's three modal sheets (settings, export, save preset): the
// open flag that shows each, the modal description it is shown with, and
// the export body's dither option and action row.
//
// [UI thread, inside a pass]

#include <cstdint>
#include <functional>

#include "app/state/view_state.hpp"
#include "kavri/components/modal.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_context.hpp"

namespace app::views {

enum class AppSheet : std::uint8_t { Settings = 0, Export = 1, SavePreset = 2 };

// The sheet's open flag in `state`.
bool& app_sheet_open_flag(ViewState& state, AppSheet sheet);

// A new modal description: "melvane-settings-modal" 440 wide titled
// "dialog.settings_title", "melvane-export-modal" 400 "dialog.export_title",
// "melvane-save-preset-modal" 380 "preset.save_modal_title"; the close
// label "action.close"; every other field the kit's default.
kavri::ModalSpec app_sheet_spec(AppSheet sheet, const kavri::TextCatalog& catalog);

// One pass of the sheet while its flag is set: the modal with `body` and no
// footer; a closed report (Escape, backdrop, close button) clears the flag.
// Nothing is drawn while the flag is clear.
void show_app_modal_sheet(kavri::KitContext& context, ViewState& state, AppSheet sheet,
                          const std::function<void()>& body);

inline void show_app_modal_sheet_a(kavri::KitContext& context, ViewState& state, const std::function<void()>& body) {
    show_app_modal_sheet(context, state, AppSheet::Settings, body);
}
inline void show_app_modal_sheet_b(kavri::KitContext& context, ViewState& state, const std::function<void()>& body) {
    show_app_modal_sheet(context, state, AppSheet::Export, body);
}
inline void show_app_modal_sheet_c(kavri::KitContext& context, ViewState& state, const std::function<void()>& body) {
    show_app_modal_sheet(context, state, AppSheet::SavePreset, body);
}

// The "export.dither" checkbox on `dither`, disabled unless `enabled`;
// reported to accessibility as "export-dither".
void show_dither_option(kavri::KitContext& context, bool& dither, bool enabled, const kavri::TextCatalog& catalog);

// The primary "file.export_audio" button (icon 61, medium) shown enabled
// only while `export_enabled`, then the ghost "action.close" button (medium).
// Export sets `export_requested`; Close clears `export_open`.
void show_export_action_row(bool export_enabled, const kavri::TextCatalog& catalog, bool& export_requested,
                            bool& export_open);

}  // namespace app::views
