#pragma once
// The kit's own built-in texts and the preset category headings.

#include <string>
#include <string_view>

#include "kavri/i18n/text_catalog.hpp"
#include "kavri/ui_language.hpp"

namespace kavri {

class KitContext;

// The kit's built-in text for `key` in `language`; English when that
// language has none; the key itself when no table has it.
std::string_view lookup_kit_text(UiLanguage language, std::string_view key);

// A catalogue over the kit's built-in tables in the context's active
// language (unset read as English). [UI thread]
TextCatalog kit_text_catalog(const KitContext& context);

// lookup_kit_text in the context's active language (unset read as English).
// [UI thread]
std::string_view localized_kit_text(const KitContext& context, std::string_view key);

// `text` with its first "." written as "," for German, French, Spanish,
// Portuguese and Russian when the whole text, without one leading U+2212
// and one leading "+", reads as a number (std::from_chars: digits with a
// fraction and exponent, "inf", "nan"); any other text or language is
// returned unchanged. Units are appended after this, never before.
std::string localize_decimal_point(UiLanguage language, std::string text);

// The heading of a preset category ("Voice", "Choir", ...) in `language`
// (0 to 9); the label itself for English, for a label it does not know
// (compared case-sensitively) and where a language keeps the English name.
std::string_view localize_preset_category(std::string_view label, UiLanguage language);

}  // namespace kavri
