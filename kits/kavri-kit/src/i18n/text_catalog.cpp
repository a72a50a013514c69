/*
 * Looks message keys up by linear search, first in the active language's table unless that is
 * English, then in the default entries, and falls back to the key itself.
 */
#include "kavri/i18n/text_catalog.hpp"

namespace kavri {

std::optional<std::string_view> find_catalog_entry(std::span<const CatalogEntry> entries, std::string_view key) {
    for (const CatalogEntry& entry : entries) {
        // string_view's equality compares lengths first.
        if (entry.key == key) return entry.text;
    }
    return std::nullopt;
}

std::string_view translate_text(const TextCatalog& catalog, std::string_view key) {
    if (catalog.active != UiLanguage::English) {
        for (const LanguageTable& table : catalog.languages) {
            if (table.language != catalog.active) continue;
            if (const auto text = find_catalog_entry(table.entries, key)) return *text;
            // Only the first table for the active language is searched; a key missing there goes
            // on to the default entries.
            break;
        }
    }
    return find_catalog_entry(catalog.default_entries, key).value_or(key);
}

std::string translate_and_format(const TextCatalog& catalog, std::string_view key, std::span<const MessageArg> args) {
    return format_message(translate_text(catalog, key), args);
}

}  // namespace kavri
