#pragma once
// The editor's tables, generated at build time from data/i18n/*.json.

#include "kavri/i18n/text_catalog.hpp"

namespace sorvint::detail {

kavri::TextCatalog product_text_tables(kavri::UiLanguage active);

}  // namespace sorvint::detail
