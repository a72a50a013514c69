/*
 * Turns catalogue keys and number-with-unit texts into the language of the catalogue passed in.
 * localize_text splits a text after its leading number, adapts the decimal point and rebuilds the
 * rest from a unit template; a text without a leading number, or with an unlisted unit, is looked
 * up whole as a key. localize_number formats its value first and then takes the same path.
 */
#include "sorvint/components/text/product_texts.hpp"

#include <fmt/format.h>

#include <utility>

#include "components/text/product_text_tables.hpp"
#include "kavri/i18n/kit_texts.hpp"

namespace sorvint {
namespace {

constexpr std::string_view kMinusSign = "\u2212";

// A unit suffix and the template it is rebuilt from; an empty template
// appends the suffix to the number as it stands.
struct UnitSuffix {
    std::string_view suffix;
    std::string_view value_template;
};

// The whole remainder after the number must equal a suffix, leading space included, so " dB"
// matches "3 dB" but not "3dB".
constexpr UnitSuffix kUnitSuffixes[] = {
    {"%", "{value}%"},       {"\u00d7", "{value}\u00d7"}, {" m", "{value} m"},   {" s", "{value} s"},
    {":1", "{value}:1"},     {"\u00b0", "{value}\u00b0"}, {" ms", "{value} ms"}, {" Hz", "{value} Hz"},
    {" dB", "{value} dB"},   {" st", "{value} st"},       {" ct", "{value} ct"}, {" kHz", "{value} kHz"},
    {" oct", "{value} oct"}, {" BPM", "{value} BPM"},     {" dBTP", ""},         {" dBFS", ""},
};

// The length in bytes of the leading number of `text`.
std::size_t number_length(std::string_view text) {
    std::size_t at = 0;
    // Signs and points count at any position, not just the first, so "1-2" is one number.
    while (at < text.size()) {
        const char c = text[at];
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
            ++at;
        } else if (text.substr(at).starts_with(kMinusSign)) {
            at += kMinusSign.size();
        } else {
            break;
        }
    }
    return at;
}

}  // namespace

kavri::TextCatalog text_catalog_for(kavri::UiLanguage language) { return detail::product_text_tables(language); }

std::string localize_owned(const kavri::TextCatalog& catalog, std::string_view key) {
    return std::string(kavri::translate_text(catalog, key));
}

std::string localize_text(const kavri::TextCatalog& catalog, std::string text) {
    const std::size_t split = number_length(text);
    if (split == 0) return localize_owned(catalog, text);
    const std::string_view suffix = std::string_view(text).substr(split);
    std::string number = kavri::localize_decimal_point(catalog.active, text.substr(0, split));
    if (suffix.empty()) return number;
    for (const UnitSuffix& unit : kUnitSuffixes) {
        if (unit.suffix != suffix) continue;
        if (unit.value_template.empty()) return number + std::string(suffix);
        const kavri::MessageArg value{"value", std::move(number)};
        return kavri::translate_and_format(catalog, unit.value_template, {&value, 1});
    }
    // An unlisted suffix drops the localised number: the key is the original text, digits
    // included.
    return localize_owned(catalog, text);
}

std::string localize_number(const kavri::TextCatalog& catalog, double seconds) {
    return localize_text(catalog, fmt::format("{:.2f} s", seconds));
}

}  // namespace sorvint
