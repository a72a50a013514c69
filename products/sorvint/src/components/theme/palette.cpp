#include "sorvint/components/theme/palette.hpp"

#include <optional>

namespace sorvint {

namespace {

std::optional<std::uint8_t> hex_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

}  // namespace

kavri::Color parse_hex_colour(std::string_view text) {
    if (text.starts_with('#')) text.remove_prefix(1);
    if (text.size() != 6) return kFallbackColour;
    std::uint32_t rgb = 0;
    for (const char c : text) {
        const auto digit = hex_digit(c);
        if (!digit) return kFallbackColour;
        rgb = rgb << 4 | *digit;
    }
    return kavri::Color::rgb(rgb);
}

}  // namespace sorvint
