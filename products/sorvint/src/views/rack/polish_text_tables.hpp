#pragma once
// The polish console's text tables, generated from data/polish-texts.

#include "kavri/i18n/text_catalog.hpp"
#include "kavri/ui_language.hpp"

namespace sorvint::detail {

kavri::TextCatalog polish_text_tables(kavri::UiLanguage active);

}  // namespace sorvint::detail
