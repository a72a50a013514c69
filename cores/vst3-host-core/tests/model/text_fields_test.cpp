/*
 * Checks that fixed-size plug-in text fields become UTF-8 strings: both decoders stop at the first
 * zero unit, take the whole field when it has none, and put U+FFFD where the input does not
 * decode.
 */
#include "vst3host/model/text_fields.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vst3host {
namespace {

TEST(TextFields, EightBitFieldsStopAtTheFirstZeroAndReplaceBadUtf8) {
    struct Case {
        const char* name;
        std::string field;
        std::string text;
    };
    // The explicit length 9 carries the zero and the junk into the field; a plain literal would
    // end at "Gain". "\xFF" and "b" are separate literals because b would otherwise extend the hex
    // escape.
    const Case cases[] = {
        {"zero-terminated", std::string("Gain\0junk", 9), "Gain"},
        {"no zero: all units", std::string(64, 'n'), std::string(64, 'n')},
        {"UTF-8 kept", "Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"invalid byte replaced", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"empty", std::string(8, '\0'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_from_char8(c.field), c.text);
    }
}

TEST(TextFields, SixteenBitFieldsDecodeUtf16AndReplaceLoneSurrogates) {
    struct Case {
        const char* name;
        std::u16string field;
        std::string text;
    };
    // Lone surrogates are built unit by unit, as a literal cannot spell them.
    const Case cases[] = {
        {"ASCII up to the zero", std::u16string(u"Gain\0junk", 9), "Gain"},
        {"two- and three-byte characters", u"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
        {"a surrogate pair", u"\U0001F3B5", "\xF0\x9F\x8E\xB5"},
        {"a lone high surrogate", std::u16string{u'a', char16_t(0xD83C), u'b'}, "a\xEF\xBF\xBD" "b"},
        {"a lone low surrogate at the end", std::u16string{u'a', char16_t(0xDFB5)}, "a\xEF\xBF\xBD"},
        {"no zero: all units", std::u16string(64, u'x'), std::string(64, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_from_string128(c.field), c.text);
    }
}

}  // namespace
}  // namespace vst3host
