#pragma once
// The text forms of 128-bit identifiers.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "json/error.hpp"

namespace json {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    friend constexpr bool operator==(const Uuid&, const Uuid&) = default;
    friend constexpr auto operator<=>(const Uuid&, const Uuid&) = default;
};

// 36 characters, lower-case hexadecimal in groups 8-4-4-4-12. [any-thread]
std::string format_uuid(const Uuid& id);

// Accepts, chosen by length: 32 hexadecimal digits; the hyphenated form (36);
// the hyphenated form in braces (38); "urn:uuid:" in any letter case before the
// hyphenated form (45). Digits in either case. Anything else fails with
// Error::Uuid naming the wrong character, group or length. [any-thread]
[[nodiscard]] std::expected<Uuid, Error> parse_uuid(std::string_view text);

}  // namespace json
