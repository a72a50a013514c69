#pragma once
// The Software Update dialog's thirteen texts in the ten UI languages.
//
// [any-thread] The sets are static and never change.

#include <array>
#include <span>
#include <string_view>

#include "kavri/i18n/text_catalog.hpp"
#include "kavri/ui_language.hpp"

namespace kavri {
class KitContext;
}

namespace update {

struct UpdateDialogTexts {
    std::string_view title;  // also the Help-menu entry's label
    std::string_view automatic_label;
    std::string_view check_button;
    std::string_view checking;
    std::string_view up_to_date;
    std::string_view new_version;
    std::string_view download_button;
    std::string_view downloading;
    std::string_view show_installer_button;
    std::string_view install_button;
    std::string_view preparing;
    std::string_view ready_notice;
    std::string_view incomplete_title;
};

// The set of `language`: Chinese (simplified, traditional), Japanese,
// Korean, German, French, Spanish, Portuguese, Russian for 1 to 9; English
// for every other value.
const UpdateDialogTexts& update_dialog_text_set(kavri::UiLanguage language);

// [UI thread] The set of the context's active language (unset: English).
const UpdateDialogTexts& update_dialog_texts(const kavri::KitContext& context);

// The set as catalogue rows keyed by field name ("title", ...), in field
// order, so that the kit's text checks can read it.
std::array<kavri::CatalogEntry, 13> dialog_text_entries(const UpdateDialogTexts& texts);

}  // namespace update
