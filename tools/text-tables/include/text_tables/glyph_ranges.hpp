#pragma once
// The characters a build ships in its texts, for the glyph ranges its fonts
// load: the texts of its text-table files and the string literals of its
// C++ sources, as sorted ranges of code points.

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace text_tables {

// The code points of UTF-8 `text` from U+0080 up, added to `into`;
// malformed bytes are skipped.
void add_code_points(std::string_view text, std::set<char32_t>& into);

// The code points from U+0080 up of every string literal in C++ `source`
// (plain, u8 and raw; escapes decoded: \uXXXX, \UXXXXXXXX, \x, octal),
// added to `into`; comments and character literals are skipped.
void add_literal_code_points(std::string_view source, std::set<char32_t>& into);

// `points` as inclusive [first, last] ranges, ascending and disjoint;
// neighbours are merged.
std::vector<std::pair<char32_t, char32_t>> code_point_ranges(const std::set<char32_t>& points);

// A C++ source that defines `std::span<const char32_t> <function>()`
// (qualified name, declared in `header`) over the ranges, first and last
// code point of each in turn.
std::string generate_glyph_source(std::string_view function, std::string_view header,
                                  const std::vector<std::pair<char32_t, char32_t>>& ranges);

}  // namespace text_tables
