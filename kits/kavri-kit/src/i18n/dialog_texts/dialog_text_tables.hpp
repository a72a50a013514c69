#pragma once
// The dialog texts' tables, generated at build time from i18n/dialog-texts/*.json.

#include "kavri/i18n/text_catalog.hpp"

namespace kavri::detail {

TextCatalog dialog_text_tables(UiLanguage active);

}  // namespace kavri::detail
