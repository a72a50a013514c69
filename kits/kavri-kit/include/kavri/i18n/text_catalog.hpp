#pragma once
// Text catalogues: an English table whose keys are those of every other
// table, one table per other language, and the language to look up in.
// Lookups fall back to English, then to the key itself. A catalogue borrows
// static tables and owns nothing; build one wherever a lookup is needed.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kavri/i18n/message_template.hpp"
#include "kavri/ui_language.hpp"

namespace kavri {

// One row: a dotted key ("window.close") and its text. Both program-lifetime.
struct CatalogEntry {
    std::string_view key;
    std::string_view text;
};

// The rows of one language other than English (1 to 9).
struct LanguageTable {
    std::span<const CatalogEntry> entries;
    UiLanguage language = UiLanguage::Unset;
};

struct TextCatalog {
    std::span<const CatalogEntry> default_entries;  // English
    std::span<const LanguageTable> languages;       // in language order 1 to 9
    UiLanguage active = UiLanguage::English;         // 0 to 9, or Unset
};

// The text of the first row whose key equals `key`; none when no row does.
std::optional<std::string_view> find_catalog_entry(std::span<const CatalogEntry> entries, std::string_view key);

// The key's text in the active language, else in English, else the key
// itself (so the result lives as long as the key). Only the first table of
// the active language is consulted.
std::string_view translate_text(const TextCatalog& catalog, std::string_view key);

// translate_text's result with its placeholders filled (format_message).
std::string translate_and_format(const TextCatalog& catalog, std::string_view key, std::span<const MessageArg> args);

}  // namespace kavri
