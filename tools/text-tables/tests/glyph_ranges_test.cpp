/*
 * Checks what the literal scanner and the UTF-8 decoder collect, how the points merge into ranges,
 * and what the generated source says. Points are compared as whole sets, so a character wrongly
 * taken from a comment fails a case just as a missing one does. The generated source is searched
 * for fragments, not compiled.
 */
#include "text_tables/glyph_ranges.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace text_tables {
namespace {

TEST(GlyphRanges, StringLiteralsAreReadWithTheirEscapesAndNothingElse) {
    struct Case {
        const char* name;
        std::string source;
        std::set<char32_t> points;
    } const cases[] = {
        {"plain and u8", R"(auto a = "音色"; auto b = u8"·";)", {0x97F3, 0x8272, 0xB7}},
        {"escapes", R"(f("\u2212\U0001F600\xC2\xB7\101\n\"q\u0041");)", {0x2212, 0x1F600, 0xB7}},
        {"comments", "// \"不\"\n/* \"也不\" */ g(\"是\"); // x", {0x662F}},
        {"character literals and digit separators", R"(h('"', 1'000'000, '\''); k("ß");)", {0xDF}},
        {"raw strings", R"x(auto r = R"re(("\d+") 값)re"; auto s = "끝";)x", {0xAC12, 0xB05D}},
        {"an open literal at the end", "auto t = \"ü", {0xFC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<char32_t> points;
        add_literal_code_points(c.source, points);
        EXPECT_EQ(points, c.points);
    }
}

TEST(GlyphRanges, CodePointsFromU0080UpBecomeMergedRanges) {
    std::set<char32_t> points;
    // \xFF cannot start a sequence and is skipped alone, so the character right after it is still
    // found; A and z are below 0x80.
    add_code_points("Aé\xC3\xAA\xE9\x9F\xB3\xFF\xE9\x9F\xB4z\xF0\x9F\x98\x80", points);  // é ê 音 (bad byte) 韴 😀
    EXPECT_EQ(points, (std::set<char32_t>{0xE9, 0xEA, 0x97F3, 0x97F4, 0x1F600}));
    EXPECT_EQ(code_point_ranges(points),
              (std::vector<std::pair<char32_t, char32_t>>{{0xE9, 0xEA}, {0x97F3, 0x97F4}, {0x1F600, 0x1F600}}));
    EXPECT_TRUE(code_point_ranges({}).empty());
}

TEST(GlyphRanges, TheGeneratedSourceListsEachRangesFirstAndLast) {
    // Two ranges give four values, and the single point 0x97F3 appears as both first and last.
    const std::string source = generate_glyph_source("ns::glyphs", "ns/glyphs.hpp", {{0xE9, 0xEA}, {0x97F3, 0x97F3}});
    EXPECT_NE(source.find("#include \"ns/glyphs.hpp\""), std::string::npos);
    EXPECT_NE(source.find("0x00E9, 0x00EA,\n    0x97F3, 0x97F3,"), std::string::npos) << source;
    EXPECT_NE(source.find("std::span<const char32_t> ns::glyphs() { return {kRanges, 4}; }"), std::string::npos);
    EXPECT_NE(generate_glyph_source("g", "g.hpp", {}).find("return {kRanges, 0};"), std::string::npos);
}

}  // namespace
}  // namespace text_tables
