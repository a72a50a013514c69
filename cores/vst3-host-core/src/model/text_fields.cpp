/*
 * Converts between the fixed-size text fields of VST3 structs, UTF-8 strings and UTF-16, and
 * compares text without regard to ASCII case. Invalid input is not reported as an error: bad
 * sequences are replaced, so the conversions always give well-formed text.
 */
#include "vst3host/model/text_fields.hpp"

#include <algorithm>
#include <string_view>

#include "platform/process.hpp"

namespace vst3host {

namespace {

// Each byte after the first carries six bits under the marker 0x80. U+00E9 takes the two-byte
// branch: 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string text_from_char8(std::span<const char> field) {
    // Without a null, find returns the end and the whole field is used.
    const auto end = std::find(field.begin(), field.end(), '\0');
    return platform::utf8_lossy(std::string_view(field.data(), static_cast<std::size_t>(end - field.begin())));
}

std::string text_from_string128(std::span<const char16_t> field) {
    const auto units = field.first(static_cast<std::size_t>(std::find(field.begin(), field.end(), u'\0') - field.begin()));
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (is_high_surrogate(unit) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            // Joins the ten low bits of each half: 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) +
            // 0x200 = U+1F600.
            append_utf8(text, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            // Steps over the low half, which would otherwise be read again as a lone surrogate.
            ++i;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            // A surrogate without its partner has no UTF-8 form, so the replacement character
            // takes its place.
            append_utf8(text, 0xFFFD);
        } else {
            append_utf8(text, unit);
        }
    }
    return text;
}

std::u16string utf16_from_text(std::string_view text) {
    // The loop below trusts each lead byte for the length and reads that many bytes without
    // checks, so it must run on repaired text and not on the argument.
    const std::string valid = platform::utf8_lossy(text);
    std::u16string units;
    // The byte count is an upper bound: sequences of one to three bytes become one unit, and four
    // bytes become two.
    units.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size();) {
        const auto lead = static_cast<unsigned char>(valid[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t cp = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
        if (cp >= 0x10000) {
            // Splits a code point above the 16-bit range: U+1F600 less 0x10000 is 0xF600, giving
            // 0xD800 + 0x3D and 0xDC00 + 0x200.
            units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return units;
}

namespace {
// Bytes outside A to Z pass unchanged, whatever the locale, so UTF-8 sequences stay intact.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string ascii_lowercase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = ascii_lower(c);
    return lower;
}

bool equals_ascii_case(std::string_view a, std::string_view b) {
    // With both end iterators given, texts of different length compare unequal and neither is read
    // past its end.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace vst3host
