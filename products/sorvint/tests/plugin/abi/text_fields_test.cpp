/*
 * Checks two kinds of text handling. UTF-8 text is copied into fixed host fields, which must end
 * in zero and be zero-filled behind the text, with UTF-16 text cut only between characters.
 * Settings texts become a ThemeChoice, where a missing or unknown text falls back to dark or
 * graphite. The field buffers start out filled with a letter, so a unit the copy leaves alone
 * shows up in the comparisons.
 */
#include "sorvint/plugin/abi/text_fields.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "sorvint/state/theme_choice.hpp"

namespace sorvint {
namespace {

// The capacity counts units with the terminator; the written count leaves it out, so a full field
// of 128 reports 127.
std::vector<char16_t> field_of(std::string_view text, std::size_t capacity, std::size_t* written = nullptr) {
    std::vector<char16_t> field(capacity, u'x');
    const std::size_t n = copy_to_utf16_field(text, field.data(), capacity);
    if (written != nullptr) *written = n;
    return field;
}

TEST(Utf16Field, KeepsATerminatingUnitAndCutsAtACharacterBoundary) {
    std::size_t written = 0;
    const auto long_text = field_of(std::string(200, 'a'), 128, &written);
    EXPECT_EQ(written, 127u);
    EXPECT_EQ(long_text[126], u'a');
    EXPECT_EQ(long_text[127], 0);

    // 126 letters, then a character above U+FFFF that would take units 127 and 128.
    const auto pair = field_of(std::string(126, 'b').append("\xF0\x9F\x8E\xA4"), 128, &written);
    // Unit 127 is kept for the zero, which leaves one free unit for a character of two. Half a
    // pair would be invalid text, so the copy stops at 126.
    EXPECT_EQ(written, 126u);
    EXPECT_EQ(pair[126], 0);
    EXPECT_EQ(pair[127], 0);
}

TEST(Utf16Field, WritesCharactersAndReplacesInvalidInput) {
    struct Case {
        const char* name;
        std::string text;
        std::u16string expected;
    };
    // Bad input gives one U+FFFD per byte, not per broken sequence: the cut E2 82 gives two and
    // the encoded surrogate ED A0 80 gives three.
    const Case cases[] = {
        {"ascii", "Stereo", u"Stereo"},
        {"two-byte", "\xC2\xB0", u"\u00B0"},
        {"surrogate pair", "\xF0\x9F\x8E\xA4", u"\U0001F3A4"},
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"cut sequence", "a\xE2\x82", u"a\uFFFD\uFFFD"},
        {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"empty", "", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t written = 0;
        const auto field = field_of(c.text, 16, &written);
        EXPECT_EQ(std::u16string(field.data(), written), c.expected);
        for (std::size_t i = written; i < field.size(); ++i) EXPECT_EQ(field[i], 0);
    }
}

TEST(Char8Field, ZeroFillsAndKeepsALastZero) {
    std::array<char, 8> field;
    field.fill('x');
    copy_to_char8_field("Fx", field);
    EXPECT_EQ(std::string(field.data()), "Fx");
    for (std::size_t i = 2; i < field.size(); ++i) EXPECT_EQ(field[i], 0);
    copy_to_char8_field("far too long", field);
    // Eight bytes hold seven characters and the zero, so the text ends after "far too".
    EXPECT_EQ(std::string(field.data()), "far too");
}

TEST(ThemeChoice, ReadsExactTexts) {
    struct Case {
        std::optional<std::string_view> appearance, accent;
        std::uint8_t look, tint;
    };
    // The match is exact: "Light" with a capital and "teal " with a trailing space count as
    // unknown. Each setting falls back by itself, so a missing accent still keeps light.
    const Case cases[] = {
        {"system", "blue", 0, 0},    {"light", "teal", 1, 1},       {"dark", "amber", 2, 2},
        {"Light", "graphite", 2, 3}, {std::nullopt, "teal ", 2, 3}, {"light", std::nullopt, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.appearance.value_or("(none)")) + "/" + std::string(c.accent.value_or("(none)")));
        const ThemeChoice t = theme_choice_from_settings(c.appearance, c.accent);
        // The low 16 bits are 1 in each row, whatever the two texts say.
        EXPECT_EQ(t.bits & 0xFFFFu, 1u);
        EXPECT_EQ(t.appearance(), c.look);
        EXPECT_EQ(t.accent(), c.tint);
    }
    EXPECT_EQ(ThemeChoice{}, theme_choice_from_settings(std::nullopt, std::nullopt));
}

TEST(ThemeChoice, WrittenTextsReadBackAsTheirBytes) {
    for (std::uint8_t look = 0; look < 3; ++look) {
        for (std::uint8_t tint = 0; tint < 4; ++tint) {
            const ThemeChoice t = theme_choice_from_settings(appearance_setting_text(look), accent_setting_text(tint));
            EXPECT_EQ(t.appearance(), look);
            EXPECT_EQ(t.accent(), tint);
        }
    }
    // Numbers beyond the known ones give the same texts that unknown settings fall back to.
    EXPECT_EQ(appearance_setting_text(7), "dark");
    EXPECT_EQ(accent_setting_text(9), "graphite");
}

}  // namespace
}  // namespace sorvint
