#pragma once
// The kit's built-in tables, generated at build time from i18n/kit-texts/*.json.

#include "kavri/i18n/text_catalog.hpp"

namespace kavri::detail {

TextCatalog kit_text_tables(UiLanguage active);

}  // namespace kavri::detail
