#pragma once
// The main window's dialogs, drawn last in a pass in this order: the About
// sheet and the keyboard-shortcut sheet, the unsaved-changes decision, the
// settings, export and save-preset sheets. Each shows while its ViewState
// flag is set and clears the flag when it closes.
//
// [UI thread, inside a pass]

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "app/state/app_action.hpp"
#include "app/state/custom_presets/custom_presets.hpp"
#include "app/state/view_context.hpp"
#include "app/state/view_state.hpp"
#include "codec/export_settings.hpp"
#include "kavri/dialogs/shortcuts_dialog.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_context.hpp"

namespace app::views {

// The export dialog's fixed English choices, in display order.
struct ExportFormatChoice {
    std::string_view label;
    codec::AudioEncoding encoding;
};
inline constexpr ExportFormatChoice kExportFormats[] = {
    {"WAV 24-bit PCM", codec::AudioEncoding::Wav24},       {"WAV 32-bit Float", codec::AudioEncoding::WavFloat},
    {"WAV 16-bit PCM", codec::AudioEncoding::Wav16},       {"FLAC 24-bit Lossless", codec::AudioEncoding::Flac24},
    {"FLAC 16-bit Lossless", codec::AudioEncoding::Flac16},
};
struct ExportRateChoice {
    std::string_view label;
    std::uint32_t hz;
};
inline constexpr ExportRateChoice kExportRates[] = {{"44.1 kHz", 44100}, {"48.0 kHz", 48000}, {"96.0 kHz", 96000}};

// The list position of `encoding`, 0 (WAV 24-bit) when it is none of them.
std::size_t export_format_index(std::uint8_t encoding);
// The list position of `hz`, 0 (44.1 kHz) when it is none of them.
std::size_t export_rate_index(std::uint32_t hz);

// The About sheet's result: 1 closes it; 3, the kit's "Shortcuts" button
// (5) and every code above 5 close it and open the shortcut sheet; other
// codes change nothing.
void apply_about_result(ViewState& state, std::uint8_t code);
// The unsaved-changes result: 1 ResolvePending with save first, 2 without,
// 3 KeepEditing, each clearing `close_confirm_open`; 0 changes nothing.
void apply_close_confirm_result(std::uint8_t code, ViewState& state, AppActionList& actions);

// The shortcut sheet's three groups (tools, playback, edit) in `catalog`'s
// language, the command modifier named as this platform names it ("Ctrl").
std::vector<kavri::ShortcutGroup> app_shortcut_groups(const kavri::TextCatalog& catalog);

// Appearance, accent, language and track engine, each under its heading.
void show_settings_body(kavri::KitContext& context, const ViewContext& view, ViewState& state, AppActionList& actions);
// Format, sample rate, dither and the action row; sets `export_scope` to 1.
void show_export_body(kavri::KitContext& context, const ViewContext& view, ViewState& state, AppActionList& actions);
// The name field and Save / Close; saving queues SaveCustomPreset with the
// trimmed name and `knobs`, and is refused for a blank name.
void show_save_preset_body(kavri::KitContext& context, ViewState& state, const KnobValues& knobs, AppActionList& actions);

// Every open dialog of this pass. `knobs` are the current correction's
// knob values, which the save-preset dialog stores.
void show_app_dialogs(kavri::KitContext& context, const ViewContext& view, ViewState& state,
                      AppActionList& actions, const KnobValues& knobs);

}  // namespace app::views
