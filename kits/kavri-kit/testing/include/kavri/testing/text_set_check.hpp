#pragma once
// The structural check every text set passes in all ten languages: the same
// keys as English in its order, no empty or duplicated key or text, the same
// named placeholders as the English text (order free) and the same escaped
// braces, and valid UTF-8.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavri/i18n/text_catalog.hpp"

namespace kavri::testing {

// One fault per line, "<tag> <key>: <what>" ("en" for a fault of the English
// table itself, such as a plural group without ".other"). Empty when the set
// passes. Every language 1 to 9 needs exactly one table.
std::vector<std::string> check_text_set(std::span<const CatalogEntry> english,
                                        std::span<const LanguageTable> languages);

// The same over a catalogue's tables.
std::vector<std::string> check_text_catalog(const TextCatalog& catalog);

// Builds the kit's fonts with the CJK font, as a window does for these
// texts, and names every character of a Chinese, Japanese or Korean text that
// the body font lacks: "<tag> <key>: U+XXXX is not in the font atlas".
std::vector<std::string> check_cjk_glyphs(const TextCatalog& catalog);

// The same check of the Chinese, Japanese and Korean tables of `checked`
// against the fonts a window builds from `required_texts`.
std::vector<std::string> check_cjk_glyphs(std::vector<std::string> required_texts,
                                          std::span<const LanguageTable> checked);

}  // namespace kavri::testing
