/*
 * Pins the Base64 encoder and decoder against each other and against fixed answers. One test sends
 * known pairs and a buffer of all byte values both ways; the other feeds malformed text and
 * expects an exact error value together with its message. Both walk a table and put the text in
 * the trace, so a failing row names itself.
 */
#include "vst3host/base64.hpp"

#include <gtest/gtest.h>

namespace vst3host {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, KnownAnswersRoundTrip) {
    // RFC 4648, section 10, and every byte value.
    struct Case {
        std::string_view bytes;
        std::string_view text;
    };
    const Case cases[] = {{"", ""},
                          {"f", "Zg=="},
                          {"fo", "Zm8="},
                          {"foo", "Zm9v"},
                          {"foob", "Zm9vYg=="},
                          {"fooba", "Zm9vYmE="},
                          {"foobar", "Zm9vYmFy"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(base64_encode(bytes_of(c.bytes)), c.text);
        EXPECT_EQ(base64_decode(c.text), bytes_of(c.bytes));
    }
    std::vector<std::uint8_t> every(256);
    // Counts down from 255 so that each byte value occurs once. 256 bytes are 85 groups of three
    // plus one byte, so the text has 86 groups of four, 344 characters, and ends in padding.
    for (std::size_t i = 0; i < every.size(); ++i) every[i] = static_cast<std::uint8_t>(255 - i);
    const std::string text = base64_encode(every);
    EXPECT_EQ(text.size(), base64_text_length(every.size()));
    EXPECT_EQ(base64_decode(text), every);
}

TEST(Base64, DecodingIsStrict) {
    struct Case {
        std::string_view text;
        Base64Error error;
        std::string_view message;
    };
    using K = Base64ErrorKind;
    // Length is judged before content: the row with a line break fails for its 5 characters, not
    // for the break. In the last two rows the final character carries bits that belong to no byte:
    // h is 33, binary 100001, and its low four bits must be zero, which makes Zg== the one
    // accepted spelling.
    const Case cases[] = {
        {"Zm9", {K::InvalidLength, 3}, "Base64 text of 3 characters is not a multiple of four"},
        {"Zm9v\n", {K::InvalidLength, 5}, "Base64 text of 5 characters is not a multiple of four"},
        {"Zm 9", {K::InvalidCharacter, 2}, "invalid Base64 character at offset 2"},
        {"Zm9-", {K::InvalidCharacter, 3}, "invalid Base64 character at offset 3"},
        {"Zm9_Zm9v", {K::InvalidCharacter, 3}, "invalid Base64 character at offset 3"},
        {"Zg==Zm9v", {K::InvalidPadding, 2}, "misplaced Base64 padding at offset 2"},
        {"Z===", {K::InvalidPadding, 1}, "misplaced Base64 padding at offset 1"},
        {"====", {K::InvalidPadding, 0}, "misplaced Base64 padding at offset 0"},
        {"Zh==", {K::NonZeroTrailingBits, 1}, "Base64 character at offset 1 has nonzero unused bits"},
        {"Zm9=", {K::NonZeroTrailingBits, 2}, "Base64 character at offset 2 has nonzero unused bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto decoded = base64_decode(c.text);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error(), c.error);
        EXPECT_EQ(decoded.error().message(), c.message);
    }
}

}  // namespace
}  // namespace vst3host
