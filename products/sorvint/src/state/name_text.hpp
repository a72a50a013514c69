#pragma once
// Unicode rules of preset names: which characters a file name keeps, and the
// one lower-case folding that the sanitiser's callers, the bank listing's
// order and name lookups share. [any-thread]

#include <string>
#include <string_view>

namespace sorvint::detail {

// A letter or digit of any script: Unicode's Alphabetic property or a Number category.
bool is_name_alphanumeric(char32_t c);

// Unicode's full lower-case mapping of UTF-8 text ("STRASSE" -> "strasse",
// "İ" -> "i̇"); ill-formed sequences pass unchanged.
std::string fold_to_lower(std::string_view text);

// Whether every character is Unicode white space (true for "").
bool is_blank(std::string_view text);

}  // namespace sorvint::detail
