#pragma once
// The structural check every text set passes in all ten languages: the same
// keys as English in its order, no empty or duplicated key or text, the same
// named placeholders as the English text (order free) and the same escaped
// braces, and valid UTF-8.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavri/font_definitions.hpp"
#include "kavri/i18n/text_catalog.hpp"

namespace kavri::testing {

// One fault per line, "<tag> <key>: <what>" ("en" for a fault of the English
// table itself, such as a plural group without ".other"). Empty when the set
// passes. Every language 1 to 9 needs exactly one table.
std::vector<std::string> check_text_set(std::span<const CatalogEntry> english,
                                        std::span<const LanguageTable> languages);

// The same over a catalogue's tables.
std::vector<std::string> check_text_catalog(const TextCatalog& catalog);

// The characters of `texts` from U+0080 up as FontOptions' glyph ranges.
std::vector<char32_t> glyph_ranges_of(std::span<const std::string> texts);

// Builds the kit's fonts with `options`, as a window does, and names the
// first character of each row of `checked` that one of the baked fonts
// lacks: "<tag> <key>: U+XXXX (c) is not in the font atlas".
std::vector<std::string> missing_glyphs(const FontOptions& options, std::span<const LanguageTable> checked);

// missing_glyphs of the catalogue's language tables with fonts built for
// their own texts: whether the CJK font on the machine has them all.
std::vector<std::string> check_cjk_glyphs(const TextCatalog& catalog);

}  // namespace kavri::testing
