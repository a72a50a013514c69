#pragma once
// Short pieces the views hand to kit widgets: a flag written into the UI
// state, the reset button's accessibility report, the deck's previous-voice
// button, the menu bar's View entry, the macro strip's container and the
// settings sheet's body. (The confirmations' corner close is the kit
// sheet's own.)
// write_language_locked lives with the host sync that calls it.
//
// [editor-thread, inside a pass]

#include <functional>
#include <string_view>

#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"
#include "sorvint/state/editor/editor_action.hpp"
#include "sorvint/state/editor/host_sync.hpp"
#include "sorvint/state/theme_choice.hpp"
#include "sorvint/views/panels/audio_card.hpp"
#include "sorvint/views/shell/menu_bar.hpp"

namespace sorvint {

// Stores `value` under `id` in the kit's UI state ("sorvint-add-fx-open").
void write_ui_flag(kavri::KitContext& kit, kavri::KitId id, bool value);

// When this pass reported a node under `reset_id`, describes it as the
// enabled button "Reset {effect}" with the localised `module_name`; false
// when there was none (the card is not drawn).
bool report_reset_button(kavri::KitContext& kit, kavri::KitId reset_id, std::string_view module_name);

// The 28-point ghost icon button "Previous voice" in the active language,
// disabled unless `enabled`.
kavri::KitResponse previous_voice_button(kavri::KitContext& kit, bool enabled);

// The View menu at `width` points.
void menu_bar_view_entry(kavri::KitContext& kit, float width, const MenuBarState& state, bool& modules_view,
                         EditorActionList& actions);

// `content` across the available width in the kit theme of `palette`.
void macro_strip_content(kavri::KitContext& kit, const kavri::ThemePalette& palette,
                         const std::function<void()>& content);

// The settings panel's sections inside the sheet.
void settings_sheet_body(kavri::KitContext& kit, const kavri::TextCatalog& catalog, ThemeChoice applied,
                         const AudioCardInputs& audio, EditorActionList& actions);

}  // namespace sorvint
