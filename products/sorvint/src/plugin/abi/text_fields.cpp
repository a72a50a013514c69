/*
 * Converts between UTF-8 text and the fixed-size character fields of the plug-in interface. Both
 * copy functions clear the whole field first and keep its last element zero, so the result is
 * terminated and text that is too long is cut. The UTF-16 copy decodes one character at a time and
 * writes one or two units for it, while append_utf8 goes the other way from a scalar value to
 * bytes.
 */
#include "sorvint/plugin/abi/text_fields.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace sorvint {

void copy_to_char8_field(std::string_view text, std::span<char> field) noexcept {
    if (field.empty()) return;
    std::memset(field.data(), 0, field.size());
    // An 8-byte field takes at most 7 bytes of text, and the cleared last byte ends the string.
    std::memcpy(field.data(), text.data(), std::min(text.size(), field.size() - 1));
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at `at`, advancing it; malformed input gives U+FFFD
// and skips one byte.
char32_t decode_utf8(std::string_view text, std::size_t& at) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    // Smallest value that needs this length. It rejects overlong forms: C0 80 decodes to 0, which
    // is below 0x80.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++at;
        return kReplacement;
    }
    if (at + length > text.size()) {
        ++at;
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return kReplacement;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += length;
    return cp;
}

}  // namespace

std::size_t copy_to_utf16_field(std::string_view text, vst3_char16* destination, std::size_t capacity) noexcept {
    if (destination == nullptr || capacity == 0) return 0;
    std::memset(destination, 0, capacity * sizeof(vst3_char16));
    std::size_t written = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const char32_t cp = decode_utf8(text, at);
        const std::size_t needed = cp > 0xFFFF ? 2 : 1;
        // Keeps one unit for the terminator and never splits a pair: with capacity 4 and 2
        // written, a pair does not fit and copying ends.
        if (written + needed >= capacity) break;
        if (needed == 2) {
            // U+1F600 gives v = 0xF600, written as D83D then DE00.
            const char32_t v = cp - 0x10000;
            destination[written++] = static_cast<vst3_char16>(0xD800 + (v >> 10));
            destination[written++] = static_cast<vst3_char16>(0xDC00 + (v & 0x3FF));
        } else {
            destination[written++] = static_cast<vst3_char16>(cp);
        }
    }
    return written;
}

void append_utf8(std::string& out, char32_t scalar) {
    if (scalar < 0x80) {
        out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        out += static_cast<char>(0xC0 | (scalar >> 6));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        out += static_cast<char>(0xE0 | (scalar >> 12));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (scalar >> 18));
        out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    }
}

}  // namespace sorvint
