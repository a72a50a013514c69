#include "sorvint/components/theme/palette.hpp"

#include <gtest/gtest.h>

namespace sorvint {
namespace {

TEST(ParseHexColour, SixDigitsWithOrWithoutTheSignElseTheFallback) {
    struct Case {
        const char* text;
        kavri::Color expected;
    };
    const Case cases[] = {
        {"#38bdf8", {0x38, 0xbd, 0xf8, 255}},
        {"38bdf8", {0x38, 0xbd, 0xf8, 255}},
        {"#38BDF8", {0x38, 0xbd, 0xf8, 255}},
        {"#000000", {0, 0, 0, 255}},
        {"#38bdf", kFallbackColour},
        {"#38bdfg", kFallbackColour},
        {"##38bdf8", kFallbackColour},
        {"+38bdf8", kFallbackColour},
        {"#38bdf80", kFallbackColour},
        {"", kFallbackColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_hex_colour(c.text), c.expected);
    }
    EXPECT_EQ(kFallbackColour, (kavri::Color{0xa8, 0x55, 0xf7, 255}));
}

}  // namespace
}  // namespace sorvint
