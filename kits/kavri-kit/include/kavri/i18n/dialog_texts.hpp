#pragma once
// The kit dialogs' fixed wording: one record of 70 texts per UI language,
// the same fields in the same order in every language, from the data files
// in i18n/dialog-texts. Placeholders ("{product}", "{target}", "{query}",
// "{max}", "{token}") are filled by the caller with format_message.
//
// [any-thread] The records are static and never change.

#include <array>
#include <cstddef>
#include <string_view>

#include "kavri/i18n/text_catalog.hpp"
#include "kavri/ui_language.hpp"

namespace kavri {

class KitContext;

inline constexpr std::size_t kDialogTextCount = 70;

struct KitDialogTexts {
    std::array<std::string_view, kDialogTextCount> fields;  // by position; UTF-8, program lifetime

    std::string_view close() const { return fields[0]; }  // "Close"
    std::string_view cancel() const { return fields[1]; }  // "Cancel"
    std::string_view confirm() const { return fields[2]; }  // "Confirm"
    std::string_view save() const { return fields[3]; }  // "Save"
    std::string_view discard() const { return fields[4]; }  // "Discard"
    std::string_view copy() const { return fields[5]; }  // "Copy"
    std::string_view copied() const { return fields[6]; }  // "Copied"
    std::string_view retry() const { return fields[7]; }  // "Retry"
    std::string_view clear() const { return fields[8]; }  // "Clear"
    std::string_view search_hint() const { return fields[9]; }  // "Search…"
    std::string_view no_results() const { return fields[10]; }  // "No matching results"
    std::string_view open_folder() const { return fields[11]; }  // "Open Folder"
    std::string_view reveal_logs() const { return fields[12]; }  // "Reveal Logs"
    std::string_view dont_ask_again() const { return fields[13]; }  // "Don’t ask again"
    std::string_view about_title() const { return fields[14]; }  // "About {product}"
    std::string_view version() const { return fields[15]; }  // "Version"
    std::string_view build() const { return fields[16]; }  // "Build"
    std::string_view platform() const { return fields[17]; }  // "Platform"
    std::string_view release_channel() const { return fields[18]; }  // "Official Direct Release"
    std::string_view copy_info() const { return fields[19]; }  // "Copy Info"
    std::string_view notices() const { return fields[20]; }  // "Notices"
    std::string_view shortcuts() const { return fields[21]; }  // "Shortcuts"
    std::string_view website() const { return fields[22]; }  // "Website"
    std::string_view privacy_policy() const { return fields[23]; }  // "Privacy Policy"
    std::string_view rights_notice() const { return fields[24]; }  // "the rights notice"
    std::string_view save_before_close() const { return fields[25]; }  // "Save changes before closing {product}?"
    std::string_view save_before_open() const { return fields[26]; }  // "Save changes before opening another file?"
    std::string_view save_before_new() const { return fields[27]; }  // "Save changes before starting a new document?"
    // "Save changes before switching to “{target}”?"
    std::string_view save_before_switch() const { return fields[28]; }
    // "Your edits will be permanently lost if you continue without saving."
    std::string_view unsaved_body() const { return fields[29]; }
    // "This workspace has unsaved edits. Continuing will discard them permanently."
    std::string_view unsaved_workspace_body() const { return fields[30]; }
    std::string_view save_and_close() const { return fields[31]; }  // "Save & Close"
    std::string_view save_and_continue() const { return fields[32]; }  // "Save & Continue"
    std::string_view save_as() const { return fields[33]; }  // "Save As…"
    std::string_view discard_changes() const { return fields[34]; }  // "Discard Changes"
    std::string_view keep_editing() const { return fields[35]; }  // "Keep Editing"
    std::string_view saving_changes() const { return fields[36]; }  // "Saving changes…"
    std::string_view unsaved() const { return fields[37]; }  // "Unsaved"
    std::string_view recent() const { return fields[38]; }  // "RECENT"
    std::string_view clear_recent() const { return fields[39]; }  // "Clear"
    std::string_view try_demo() const { return fields[40]; }  // "Try Demo"
    std::string_view start_blank() const { return fields[41]; }  // "Start Blank"
    std::string_view show_on_launch() const { return fields[42]; }  // "Show on launch"
    // "Drop files anywhere on the workspace to open directly."
    std::string_view drop_hint() const { return fields[43]; }
    std::string_view shortcuts_title() const { return fields[44]; }  // "Keyboard Shortcuts"
    // "Quick reference for transport, editing, and navigation"
    std::string_view shortcuts_subtitle() const { return fields[45]; }
    std::string_view shortcuts_filter_hint() const { return fields[46]; }  // "Filter shortcuts or keys…"
    std::string_view shortcuts_no_match() const { return fields[47]; }  // "No shortcuts match “{query}”."
    std::string_view elapsed() const { return fields[48]; }  // "Elapsed"
    std::string_view cancelling() const { return fields[49]; }  // "Cancelling…"
    std::string_view working() const { return fields[50]; }  // "Working…"
    std::string_view notices_title() const { return fields[51]; }  // "Open-Source & Third-Party Notices"
    // "Licenses and attributions included with this software"
    std::string_view notices_subtitle() const { return fields[52]; }
    std::string_view notices_filter_hint() const { return fields[53]; }  // "Filter licenses or libraries…"
    std::string_view copy_notices() const { return fields[54]; }  // "Copy Notices"
    std::string_view name_required() const { return fields[55]; }  // "Please enter a name."
    std::string_view name_too_long() const { return fields[56]; }  // "Maximum length is {max} characters."
    std::string_view delete_title() const { return fields[57]; }  // "Delete permanently?"
    std::string_view delete_action() const { return fields[58]; }  // "Delete"
    std::string_view replace_title() const { return fields[59]; }  // "Replace existing item?"
    std::string_view replace_action() const { return fields[60]; }  // "Replace"
    std::string_view reset_title() const { return fields[61]; }  // "Reset to defaults?"
    std::string_view reset_action() const { return fields[62]; }  // "Reset"
    std::string_view clear_title() const { return fields[63]; }  // "Clear current content?"
    std::string_view clear_action() const { return fields[64]; }  // "Clear"
    std::string_view type_to_confirm() const { return fields[65]; }  // "Type “{token}” to confirm"
    std::string_view error_title() const { return fields[66]; }  // "Something went wrong"
    std::string_view technical_details() const { return fields[67]; }  // "Technical Details"
    std::string_view copy_diagnostics() const { return fields[68]; }  // "Copy Diagnostics"
    std::string_view source_build() const { return fields[69]; }  // "Built from source"
};

// The record of `language`; English for Unset or any value past 9.
const KitDialogTexts& hosted_chrome_strings(UiLanguage language);
// The record of the context's active language (unset: English). [UI thread]
const KitDialogTexts& hosted_chrome_strings(const KitContext& context);

// The record's fields as [key, text] rows keyed as in the data files
// ("dialog.close", ...), for the structural check of every text set.
std::array<CatalogEntry, kDialogTextCount> dialog_text_rows(const KitDialogTexts& texts);

}  // namespace kavri
