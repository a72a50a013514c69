#pragma once
// The application's tables, generated at build time from data/i18n/*.json.

#include "kavri/i18n/text_catalog.hpp"

namespace app::detail {

kavri::TextCatalog app_text_tables(kavri::UiLanguage active);

}  // namespace app::detail
