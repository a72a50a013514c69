#pragma once
// Every text the kit ships, in every language, as tables for the glyph
// checks of the builds that carry the kit: its built-in texts, its dialog
// texts, the hosted window's chrome, the languages' own names and the preset
// category headings.

#include <deque>
#include <span>
#include <vector>

#include "kavri/i18n/text_catalog.hpp"

namespace kavri::testing {

class ShippedTexts {
public:
    // Starts with the kit's tables.
    ShippedTexts();

    // Adds a catalogue's English table and its language tables.
    void add(const TextCatalog& catalog);
    // Adds rows of `language`, copied.
    void add(UiLanguage language, std::span<const CatalogEntry> rows);

    std::span<const LanguageTable> tables() const { return tables_; }

private:
    std::deque<std::vector<CatalogEntry>> rows_;  // the copied rows the tables borrow
    std::vector<LanguageTable> tables_;
};

}  // namespace kavri::testing
