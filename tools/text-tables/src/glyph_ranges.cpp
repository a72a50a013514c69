#include "text_tables/glyph_ranges.hpp"

#include <fmt/format.h>

namespace text_tables {

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Needs a digit that is_hex accepts. Setting bit 0x20 turns an upper-case letter into lower case
// and leaves lower case alone: 'C' becomes 'c', which gives 12.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// The literal from `at`, just past its opening quote, to its closing quote:
// its bytes, and the code points of its \u and \U escapes added to `into`;
// `at` ends past the closing quote.
std::string quoted_literal(std::string_view source, std::size_t& at, std::set<char32_t>& into) {
    std::string bytes;
    while (at < source.size() && source[at] != '"') {
        const char c = source[at++];
        // A backslash as the last byte of the source has nothing to escape and is kept as an
        // ordinary byte.
        if (c != '\\' || at >= source.size()) {
            bytes += c;
            continue;
        }
        const char e = source[at++];
        if (e == 'u' || e == 'U') {
            const std::size_t digits = e == 'u' ? 4 : 8;
            char32_t code = 0;
            for (std::size_t i = 0; i < digits && at < source.size() && is_hex(source[at]); ++i) {
                code = code * 16 + static_cast<char32_t>(hex_value(source[at++]));
            }
            if (code >= 0x80) into.insert(code);
        } else if (e == 'x') {
            // Takes all the hex digits that follow and keeps the low byte. \xC2\xB7 thus gives two
            // bytes, which the UTF-8 decoder later joins into 0xB7.
            unsigned value = 0;
            while (at < source.size() && is_hex(source[at]))
                value = value * 16 + static_cast<unsigned>(hex_value(source[at++]));
            bytes += static_cast<char>(value & 0xFF);
        } else if (e >= '0' && e <= '7') {
            unsigned value = static_cast<unsigned>(e - '0');
            // Up to two more octal digits, three in all: \101 is 1 * 64 + 0 * 8 + 1 = 65, the
            // letter A.
            for (int i = 0; i < 2 && at < source.size() && source[at] >= '0' && source[at] <= '7'; ++i) {
                value = value * 8 + static_cast<unsigned>(source[at++] - '0');
            }
            bytes += static_cast<char>(value & 0xFF);
        } else {
            // An escaped quote ends up here as a plain byte, which is why it does not close the
            // literal.
            bytes += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        }
    }
    if (at < source.size()) ++at;
    return bytes;
}

// A raw literal's bytes from `at`, just past R"; `at` ends past its end.
std::string raw_literal(std::string_view source, std::size_t& at) {
    const std::size_t open = source.find('(', at);
    if (open == std::string_view::npos) {
        at = source.size();
        return {};
    }
    // The text between the quote and the parenthesis is the delimiter. With the delimiter re the
    // literal closes at )re", so a quote or a )" inside it does not end it.
    const std::string close = ")" + std::string(source.substr(at, open - at)) + "\"";
    const std::size_t end = source.find(close, open + 1);
    // Without a closing delimiter the literal runs to the end of the source.
    const std::size_t stop = end == std::string_view::npos ? source.size() : end;
    std::string bytes(source.substr(open + 1, stop - open - 1));
    at = end == std::string_view::npos ? source.size() : end + close.size();
    return bytes;
}

bool is_identifier(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

void add_code_points(std::string_view text, std::set<char32_t>& into) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        // A stray continuation byte, a byte that cannot lead a sequence, or a sequence cut off by
        // the end of the text costs one byte, and decoding tries again at the next.
        if (length == 0 || at + length > text.size()) {
            ++at;
            continue;
        }
        // The lead byte gives its payload bits and each further byte adds six: C2 B7 starts as 2
        // and becomes 2 * 64 + 0x37 = 0xB7.
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = true;
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            valid = valid && (next >> 6) == 0x2;
            code = (code << 6) | (next & 0x3F);
        }
        if (valid && code >= 0x80) into.insert(code);
        // After a broken sequence just the lead is dropped, because the byte that broke it may
        // itself start a good character.
        at += valid ? length : 1;
    }
}

void add_literal_code_points(std::string_view source, std::set<char32_t>& into) {
    std::size_t at = 0;
    while (at < source.size()) {
        const char c = source[at];
        if (source.substr(at, 2) == "//") {
            const std::size_t end = source.find('\n', at);
            at = end == std::string_view::npos ? source.size() : end;
        } else if (source.substr(at, 2) == "/*") {
            // The search starts after both opening characters, so the opening star cannot also
            // serve as the closing one.
            const std::size_t end = source.find("*/", at + 2);
            at = end == std::string_view::npos ? source.size() : end + 2;
        } else if (c == '\'') {
            // A character literal, or a digit separator between digits.
            const bool separator = at > 0 && is_identifier(source[at - 1]);
            ++at;
            // In 1'000 the quote follows a digit, so it is stepped over alone; reading on to a
            // matching quote would swallow source and the strings in it.
            if (separator) continue;
            while (at < source.size() && source[at] != '\'') at += source[at] == '\\' ? 2 : 1;
            ++at;
        } else if (c == '"') {
            const bool raw = at > 0 && source[at - 1] == 'R';
            ++at;
            add_code_points(raw ? raw_literal(source, at) : quoted_literal(source, at, into), into);
        } else {
            ++at;
        }
    }
}

std::vector<std::pair<char32_t, char32_t>> code_point_ranges(const std::set<char32_t>& points) {
    std::vector<std::pair<char32_t, char32_t>> ranges;
    for (const char32_t code : points) {
        // The set is ascending, so a point need only be compared with the end of the last range:
        // E9, EA, 97F3 give [E9, EA] and [97F3, 97F3].
        if (!ranges.empty() && ranges.back().second + 1 == code) {
            ranges.back().second = code;
        } else {
            ranges.emplace_back(code, code);
        }
    }
    return ranges;
}

std::string generate_glyph_source(std::string_view function, std::string_view header,
                                  const std::vector<std::pair<char32_t, char32_t>>& ranges) {
    std::string out = fmt::format(
        "// Generated by text-tables from the texts the build ships; edit those instead.\n#include \"{}\"\n\n"
        "namespace {{\n\nconstexpr char32_t kRanges[] = {{\n",
        header);
    for (const auto& [first, last] : ranges) {
        out += fmt::format("    0x{:04X}, 0x{:04X},\n", static_cast<std::uint32_t>(first),
                           static_cast<std::uint32_t>(last));
    }
    // C++ has no arrays of zero length, so an empty table gets two filler values; the count of 0
    // below keeps them out of the span.
    if (ranges.empty()) out += "    0, 0,\n";
    out += "};\n\n}  // namespace\n\n";
    // Counts values, not ranges: two ranges make 4.
    const std::size_t count = ranges.empty() ? 0 : ranges.size() * 2;
    out += fmt::format("std::span<const char32_t> {}() {{ return {{kRanges, {}}}; }}\n", function, count);
    return out;
}

}  // namespace text_tables
