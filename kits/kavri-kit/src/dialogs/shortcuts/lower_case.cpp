/*
 * Lower-cases text through an ICU UTF-16 string.
 */
#include "dialogs/shortcuts/lower_case.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace kavri::detail {

std::string lower_case(std::string_view text) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    s.toLower(icu::Locale::getRoot());
    std::string out;
    s.toUTF8String(out);
    return out;
}

}  // namespace kavri::detail
