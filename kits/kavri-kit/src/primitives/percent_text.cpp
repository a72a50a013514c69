/*
 * Formats a whole number as a percentage label, with a no-break space before the sign in German,
 * French, Spanish and Russian and none in other languages.
 */
#include "kavri/percent_text.hpp"

#include <charconv>

namespace kavri {

std::string format_percent(UiLanguage language, std::uint32_t value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    std::string text(digits, end);
    switch (language) {
        case UiLanguage::German:
        case UiLanguage::French:
        case UiLanguage::Spanish:
        case UiLanguage::Russian: text += "\u00A0"; break;
        default: break;
    }
    return text + "%";
}

}  // namespace kavri
