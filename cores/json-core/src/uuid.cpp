/*
 * Converts UUIDs to and from text. parse_uuid picks the layout by length alone: 32 bare digits, 36
 * characters with hyphens, 38 with braces around that, or 45 with a "urn:uuid:" prefix. The
 * hyphenated layouts have their groups checked and hyphens removed, then go through the same digit
 * parser as the bare one. An offset travels along so that error positions, counted from 0, refer
 * to the whole input and not to the part being parsed.
 */
#include "json/uuid.hpp"

#include <fmt/format.h>

namespace json {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes outside printable ASCII are shown in hexadecimal, so a control byte or part of a UTF-8
// sequence does not end up raw in the message.
std::string describe_char(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) return fmt::format("'{}'", c);
    return fmt::format("byte 0x{:02x}", byte);
}

Error fault(std::string text) { return Error{Error::Uuid{std::move(text)}}; }

// index counts within text and offset is where text begins, so index 0 after the URN prefix is
// reported as position 9.
Error bad_char(std::string_view text, std::size_t index, std::size_t offset, std::string_view expected) {
    return fault(fmt::format("invalid character {} at position {}, expected {}", describe_char(text[index]),
                             index + offset, expected));
}

// 32 hexadecimal digits; `offset` is where `text` starts in the whole string.
std::expected<Uuid, Error> parse_simple(std::string_view text, std::size_t offset) {
    // The digits are combined with OR, so this relies on a new Uuid starting with zero bytes.
    Uuid id;
    for (std::size_t i = 0; i < 32; ++i) {
        const int digit = hex_digit(text[i]);
        if (digit < 0) return std::unexpected(bad_char(text, i, offset, "a hexadecimal digit"));
        // Even positions fill the high four bits and odd ones the low: "a7" sets 0xa0 first and
        // then 0xa7.
        id.bytes[i / 2] = static_cast<std::uint8_t>(id.bytes[i / 2] | (digit << (i % 2 == 0 ? 4 : 0)));
    }
    return id;
}

std::expected<Uuid, Error> parse_hyphenated(std::string_view text, std::size_t offset) {
    static constexpr std::size_t kGroups[] = {8, 4, 4, 4, 12};
    std::string digits;
    std::size_t group = 0;
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '-') {
            // A group's length is checked at the hyphen that ends it. The last group has no hyphen
            // after it, so its check follows the loop.
            if (group < 5 && length != kGroups[group]) {
                return std::unexpected(fault(fmt::format("group {} has {} characters, expected {}", group + 1,
                                                         length, kGroups[group])));
            }
            ++group;
            length = 0;
            if (group > 4) return std::unexpected(fault("more than 5 groups, expected 5"));
            continue;
        }
        if (hex_digit(text[i]) < 0) return std::unexpected(bad_char(text, i, offset, "a hexadecimal digit or '-'"));
        digits += text[i];
        ++length;
    }
    // group counts the hyphens seen, so five groups mean a value of 4.
    if (group != 4) return std::unexpected(fault(fmt::format("{} groups, expected 5", group + 1)));
    if (length != kGroups[4]) {
        return std::unexpected(fault(fmt::format("group 5 has {} characters, expected 12", length)));
    }
    // By now there are exactly 32 checked digits, 8+4+4+4+12, so this call cannot fail on a short
    // or bad string.
    return parse_simple(digits, offset);
}

}  // namespace

std::string format_uuid(const Uuid& id) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        // These byte positions end the groups of 8, 4, 4 and 4 digits; 32 digits and 4 hyphens
        // make the 36 characters reserved above.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[id.bytes[i] >> 4];
        out += kHex[id.bytes[i] & 0xf];
    }
    return out;
}

std::expected<Uuid, Error> parse_uuid(std::string_view text) {
    switch (text.size()) {
    case 32: return parse_simple(text, 0);
    case 36: return parse_hyphenated(text, 0);
    case 38:
        if (text.front() != '{') return std::unexpected(bad_char(text, 0, 0, "'{'"));
        if (text.back() != '}') return std::unexpected(bad_char(text, 37, 0, "'}'"));
        // Drops both braces; the inner text starts at position 1 of the input.
        return parse_hyphenated(text.substr(1, 36), 1);
    case 45: {
        static constexpr std::string_view kPrefix = "urn:uuid:";
        for (std::size_t i = 0; i < kPrefix.size(); ++i) {
            // The prefix matches in either case, so "URN:UUID:" is accepted. The error still shows
            // the character as it was given.
            const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
            if (c != kPrefix[i]) return std::unexpected(bad_char(text, i, 0, "the prefix \"urn:uuid:\""));
        }
        return parse_hyphenated(text.substr(9), 9);
    }
    default:
        return std::unexpected(
            fault(fmt::format("invalid length {}, expected 32, 36, 38 or 45 characters", text.size())));
    }
}

}  // namespace json
