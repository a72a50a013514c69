#pragma once
// The kit's own built-in texts and the preset category headings.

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

// The heading of a preset category ("Voice", "Choir", ...) in `language`
// (0 to 9); the label itself for English, for a label it does not know
// (compared case-sensitively) and where a language keeps the English name.
std::string_view localize_preset_category(std::string_view label, UiLanguage language);

}  // namespace kavri
