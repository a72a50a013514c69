/*
 * Turns class IDs into lowercase hex text and back. Parsing is the more tolerant side, taking
 * either letter case and surrounding white space, so parsed and rewritten text comes out in one
 * canonical form.
 */
#include "vst3host/model/class_uid.hpp"

#include <optional>

namespace vst3host {

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\r\f\v";

std::optional<std::uint8_t> hex_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

}  // namespace

std::string uid_to_text(const vst3::Tuid& uid) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string text;
    text.reserve(uid.size() * 2);
    for (const std::uint8_t byte : uid) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

std::expected<vst3::Tuid, Vst3HostError> parse_uid_text(std::string_view text) {
    std::string_view digits = text;
    const std::size_t first = digits.find_first_not_of(kWhiteSpace);
    digits = first == std::string_view::npos ? std::string_view() : digits.substr(first);
    // For text of white space alone, find_last_not_of returns npos, and npos + 1 wraps to 0,
    // leaving an empty view that the length check rejects.
    digits = digits.substr(0, digits.find_last_not_of(kWhiteSpace) + 1);
    vst3::Tuid uid{};
    if (digits.size() != uid.size() * 2) return std::unexpected(Vst3HostError::invalid_uid(std::string(text)));
    for (std::size_t i = 0; i < uid.size(); ++i) {
        const auto high = hex_digit(digits[2 * i]);
        const auto low = hex_digit(digits[2 * i + 1]);
        if (!high || !low) return std::unexpected(Vst3HostError::invalid_uid(std::string(text)));
        // The first digit is the upper half of the byte: "3f" gives 3 << 4 | 15 = 63.
        uid[i] = static_cast<std::uint8_t>(*high << 4 | *low);
    }
    return uid;
}

}  // namespace vst3host
