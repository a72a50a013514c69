/*
 * Serves the dialog texts of every language as fixed records of fields, matched to the English
 * table by row number rather than by key. All records are built together on first use and then
 * shared by reference. Another function goes the other way and pairs a record's fields with their
 * keys again.
 */
#include "kavri/i18n/dialog_texts.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

#include "i18n/dialog_texts/dialog_text_tables.hpp"
#include "kavri/i18n/language_choice.hpp"

namespace kavri {

namespace {

constexpr std::size_t kLanguageCount = 10;

// Field i of every record is the text of the English table's row i in that
// language, English where a language has no text for it.
std::array<KitDialogTexts, kLanguageCount> build_records() {
    std::array<KitDialogTexts, kLanguageCount> records{};
    for (std::size_t language = 0; language < kLanguageCount; ++language) {
        const TextCatalog catalog = detail::dialog_text_tables(static_cast<UiLanguage>(language));
        // A longer table is cut at the record's size; with a shorter one the remaining fields stay
        // empty.
        const std::size_t count = std::min(catalog.default_entries.size(), kDialogTextCount);
        for (std::size_t i = 0; i < count; ++i) {
            records[language].fields[i] = translate_text(catalog, catalog.default_entries[i].key);
        }
    }
    return records;
}

}  // namespace

const KitDialogTexts& hosted_chrome_strings(UiLanguage language) {
    // A function-local static: built once, even if several threads make the first call, and valid
    // until the program ends.
    static const std::array<KitDialogTexts, kLanguageCount> records = build_records();
    const auto index = static_cast<std::uint8_t>(language);
    // A value outside the table gets the first record.
    return records[index < kLanguageCount ? index : 0];
}

const KitDialogTexts& hosted_chrome_strings(const KitContext& context) {
    return hosted_chrome_strings(read_active_language(context));
}

std::array<CatalogEntry, kDialogTextCount> dialog_text_rows(const KitDialogTexts& texts) {
    const std::span<const CatalogEntry> english = detail::dialog_text_tables(UiLanguage::English).default_entries;
    std::array<CatalogEntry, kDialogTextCount> rows{};
    for (std::size_t i = 0; i < kDialogTextCount; ++i) {
        // A field with no English row gets an empty key.
        rows[i] = {i < english.size() ? english[i].key : std::string_view{}, texts.fields[i]};
    }
    return rows;
}

}  // namespace kavri
