#pragma once
// The editor's text catalogue: English texts as keys, nine other languages,
// and value texts ("-3.5 dB", "50%") rebuilt from translated unit templates
// with the language's decimal point. Every function is [any-thread] and
// reads only constant tables.

#include <string>
#include <string_view>

#include "kavri/i18n/text_catalog.hpp"
#include "kavri/ui_language.hpp"

namespace sorvint {

// The catalogue over the constant tables, looking up in `language` (Unset
// and any id without a table read as English). Allocates nothing.
kavri::TextCatalog text_catalog_for(kavri::UiLanguage language);

// `text` split into a leading number (ASCII digits, "+", "-", "." and
// U+2212) and a suffix: no number looks the whole text up; a bare number
// comes back with the language's decimal point; a known unit suffix is
// rebuilt from its template ("{value} dB") or, for " dBTP" and " dBFS",
// appended unchanged; any other suffix looks the whole text up.
std::string localize_text(const kavri::TextCatalog& catalog, std::string text);

// translate_text copied into an owned string.
std::string localize_owned(const kavri::TextCatalog& catalog, std::string_view key);

// `seconds` with two decimals and " s" ("1.50 s"), through localize_text.
std::string localize_number(const kavri::TextCatalog& catalog, double seconds);

}  // namespace sorvint
