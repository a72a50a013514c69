/*
 * Checks the two directions between a 16-byte class UID and its text of 32 hex digits. Writing
 * gives one fixed form, while parsing is lenient about letter case and surrounding white space
 * only.
 */
#include "vst3host/model/class_uid.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace vst3host {
namespace {

// Each byte equals its index, so any reordering of bytes between storage and text would show.
constexpr vst3::Tuid kCounting{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

TEST(ClassUid, TextIsLowerCaseHexInStoredOrder) {
    EXPECT_EQ(uid_to_text(kCounting), "000102030405060708090a0b0c0d0e0f");
    vst3::Tuid high{};
    // The counting UID has a zero as the first digit of each byte; this one puts a letter in both
    // digits.
    high.fill(0xAB);
    EXPECT_EQ(uid_to_text(high), "abababababababababababababababab");
}

TEST(ClassUid, ParsingTrimsAndAcceptsEitherCase) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<vst3::Tuid> uid;  // none: refused with the text as received
    };
    const Case cases[] = {
        {"upper case, spaces around", "  000102030405060708090A0B0C0D0E0F ", kCounting},
        {"lower case", "000102030405060708090a0b0c0d0e0f", kCounting},
        {"tabs and a line break", "\t000102030405060708090a0b0c0d0e0f\n", kCounting},
        {"31 digits", "000102030405060708090a0b0c0d0e0", std::nullopt},
        {"33 digits", "000102030405060708090a0b0c0d0e0f0", std::nullopt},
        {"a non-digit", "000102030405060708090a0b0c0d0e0g", std::nullopt},
        {"inner space", "00010203 0405060708090a0b0c0d0e0f", std::nullopt},
        {"braced form", "{00010203-0405-0607-0809-0a0b0c0d0e0f}", std::nullopt},
        {"empty", "", std::nullopt},
        {"only white space", "   ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parse_uid_text(c.text);
        if (c.uid) {
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(*parsed, *c.uid);
            EXPECT_EQ(uid_to_text(*parsed), "000102030405060708090a0b0c0d0e0f");
        } else {
            ASSERT_FALSE(parsed.has_value());
            // The error quotes the text before trimming, so the input of three spaces must appear
            // in the message as three spaces.
            EXPECT_EQ(parsed.error().message(), std::string("invalid VST3 UID string: ") + c.text);
        }
    }
}

}  // namespace
}  // namespace vst3host
