/*
 * Converts bytes to padded Base64 text and back, refusing text that is not in canonical form.
 * Decoding looks each character up in a 256-entry table built at compile time from the same
 * alphabet the encoder indexes, so the two directions cannot drift apart. The first problem found
 * ends decoding with a kind and an offset, which Base64Error::message() turns into a sentence.
 */
#include "vst3host/base64.hpp"

#include <fmt/format.h>

#include <array>

namespace vst3host {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Lies outside the valid values 0 to 63, so it cannot be confused with a decoded character.
constexpr std::uint8_t kNotInAlphabet = 0xFF;

// Inverts the alphabet: the entry for a character is its index, so 'A' gives 0 and '/' gives 63.
// The padding sign stays marked as outside the alphabet, which is how the decoder notices it among
// the data.
constexpr std::array<std::uint8_t, 256> make_values() {
    std::array<std::uint8_t, 256> values{};
    values.fill(kNotInAlphabet);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    return values;
}
constexpr std::array<std::uint8_t, 256> kValues = make_values();

}  // namespace

// For InvalidLength the offset field carries the length of the whole text, not a position.
std::string Base64Error::message() const {
    switch (kind) {
        case Base64ErrorKind::InvalidLength:
            return fmt::format("Base64 text of {} characters is not a multiple of four", offset);
        case Base64ErrorKind::InvalidCharacter:
            return fmt::format("invalid Base64 character at offset {}", offset);
        case Base64ErrorKind::InvalidPadding:
            return fmt::format("misplaced Base64 padding at offset {}", offset);
        case Base64ErrorKind::NonZeroTrailingBits:
            return fmt::format("Base64 character at offset {} has nonzero unused bits", offset);
    }
    return {};
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(static_cast<std::size_t>(base64_text_length(bytes.size())));
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        // Takes six bits at a time from the top of the 24-bit group: the bytes of "Man" form
        // 0x4D616E and come out as "TWFu".
        for (int shift = 18; shift >= 0; shift -= 6) text.push_back(kAlphabet[(group >> shift) & 0x3F]);
    }
    const std::size_t left = bytes.size() - i;
    // One or two bytes left over still give four characters. The missing low bytes count as zero,
    // so "M" becomes "TQ==" and "Ma" becomes "TWE=".
    if (left > 0) {
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (left == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
        text.push_back(kAlphabet[(group >> 18) & 0x3F]);
        text.push_back(kAlphabet[(group >> 12) & 0x3F]);
        text.push_back(left == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=');
        text.push_back('=');
    }
    return text;
}

std::expected<std::vector<std::uint8_t>, Base64Error> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::unexpected(Base64Error{Base64ErrorKind::InvalidLength, text.size()});
    std::size_t padding = 0;
    // The length is a multiple of four here, so text that is not empty has at least four
    // characters and size() - 2 stays in range. Only the last two positions can count as padding.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t data_end = text.size() - padding;

    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    std::size_t in_group = 0;
    for (std::size_t i = 0; i < data_end; ++i) {
        const std::uint8_t value = kValues[static_cast<unsigned char>(text[i])];
        if (value == kNotInAlphabet) {
            // Trailing padding was cut off by data_end, so a '=' met here stands too early: "A=B="
            // fails at offset 1.
            const auto kind = text[i] == '=' ? Base64ErrorKind::InvalidPadding : Base64ErrorKind::InvalidCharacter;
            return std::unexpected(Base64Error{kind, i});
        }
        group = group << 6 | value;
        if (++in_group == 4) {
            bytes.push_back(static_cast<std::uint8_t>(group >> 16));
            bytes.push_back(static_cast<std::uint8_t>(group >> 8));
            bytes.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            in_group = 0;
        }
    }
    // The last group holds 2 or 3 characters before its padding.
    if (in_group == 2) {
        // Two characters carry 12 bits for one byte, and the low four must be zero. "TQ==" gives
        // 0x4D0 and the byte 0x4D, while "TR==" gives 0x4D1 and is refused, so each byte sequence
        // has a single accepted spelling.
        if ((group & 0x0F) != 0)
            return std::unexpected(Base64Error{Base64ErrorKind::NonZeroTrailingBits, data_end - 1});
        bytes.push_back(static_cast<std::uint8_t>(group >> 4));
    } else if (in_group == 3) {
        // Three characters carry 18 bits for two bytes, leaving two unused: "TWE=" gives 0x13584,
        // which yields 0x4D and 0x61. A single leftover character cannot occur, because at most
        // two of the last four are padding.
        if ((group & 0x03) != 0)
            return std::unexpected(Base64Error{Base64ErrorKind::NonZeroTrailingBits, data_end - 1});
        bytes.push_back(static_cast<std::uint8_t>(group >> 10));
        bytes.push_back(static_cast<std::uint8_t>(group >> 2));
    }
    return bytes;
}

}  // namespace vst3host
