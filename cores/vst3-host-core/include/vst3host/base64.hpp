#pragma once
// Standard Base64 (RFC 4648 alphabet, '=' padding) for stored plug-in
// states. Decoding is strict: the length is a multiple of four, padding only
// at the end, no white space or other characters, and the unused bits of the
// last character are zero, so that every text has one decoding and every
// byte string one text.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vst3host {

enum class Base64ErrorKind : std::uint8_t { InvalidLength, InvalidCharacter, InvalidPadding, NonZeroTrailingBits };

struct Base64Error {
    Base64ErrorKind kind;
    std::size_t offset;  // of the offending character; the text length for InvalidLength

    // A fixed English sentence naming the offset.
    std::string message() const;
    friend bool operator==(const Base64Error&, const Base64Error&) = default;
};

// 4 x ceil(bytes / 3): the length of the text of `bytes` bytes.
constexpr std::uint64_t base64_text_length(std::uint64_t bytes) { return (bytes + 2) / 3 * 4; }

std::string base64_encode(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::expected<std::vector<std::uint8_t>, Base64Error> base64_decode(std::string_view text);

}  // namespace vst3host
