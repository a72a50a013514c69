#pragma once
// Text tables as data files: a JSON array of [key, text] pairs in table
// order, one file per language. The English file gives every key; another
// language's file has the same keys in the same order, with null for a text
// not translated yet. The generator turns the files into static C++ tables.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text_tables {

struct TextRow {
    std::string key;
    std::optional<std::string> text;  // none: not translated yet
};

struct LanguageRows {
    int language = 0;  // the UiLanguage byte, 1 to 9
    std::vector<TextRow> rows;
};

// The whole file at `path`; none when it cannot be read.
std::optional<std::string> read_file(const std::string& path);

// The rows of one file. Errors (as text): not a JSON array of pairs, a key
// that is not a non-empty text or appears twice, an empty text, or a null
// text where `nulls_allowed` is false.
std::expected<std::vector<TextRow>, std::string> parse_text_rows(std::string_view json, bool nulls_allowed);

// Whether `language` has exactly the keys of `english` in the same order;
// the error names the first row that differs.
std::expected<void, std::string> check_same_keys(const std::vector<TextRow>& english,
                                                 const std::vector<TextRow>& language);

// A C++ source that defines `TextCatalog <function>(UiLanguage active)`
// (qualified name, declared in `header`) over the given tables; untranslated
// rows are left out.
std::string generate_source(std::string_view function, std::string_view header, const std::vector<TextRow>& english,
                            const std::vector<LanguageRows>& languages);

}  // namespace text_tables
