/*
 * Checks the parser of text rows, the comparison of a language's keys with the English ones, and
 * the generated C++ source. Fixture files and inline JSON go through the same parser. Error texts
 * are compared whole, so a change of wording or row number in a message fails here, while the
 * generated source is searched for fragments.
 */
#include "build_paths.hpp"
#include "text_tables/text_tables.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace text_tables {
namespace {

std::vector<TextRow> fixture(const std::string& name, bool nulls_allowed = true) {
    std::ifstream in(std::string(build_paths::kFixtures) + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto rows = parse_text_rows(bytes.str(), nulls_allowed);
    // The message is built only when the check fails, and it has to be: error() may not be called
    // on a result that holds rows. After a failure the test goes on with an empty table.
    EXPECT_TRUE(rows.has_value()) << name << ": " << rows.error();
    return rows.value_or(std::vector<TextRow>{});
}

TEST(TextTables, LanguageFilesMustHaveTheEnglishKeysInOrder) {
    const auto english = fixture("en.json", false);
    // An assertion and not an expectation, because the shorter table below is cut at begin() + 2
    // and needs the rows to be there.
    ASSERT_EQ(english.size(), 3u);
    struct Case {
        const char* file;
        std::string error;  // empty: accepted
    } const cases[] = {
        {"de.json", ""},
        {"missing.json", "row 2: key \"a.two\" is missing"},
        {"extra.json", "row 4: key \"a.four\" is not in the English table"},
        {"reordered.json", "row 2: key \"a.three\" where the English table has \"a.two\""},
    };
    // Rows in the errors count from 1, so row 4 is the first one past the three English rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto same = check_same_keys(english, fixture(c.file));
        EXPECT_EQ(same.has_value(), c.error.empty());
        if (!same) {
            EXPECT_EQ(same.error(), c.error);
        }
    }
    // A table cut short names its first missing key.
    const std::vector<TextRow> shorter(english.begin(), english.begin() + 2);
    EXPECT_EQ(check_same_keys(english, shorter).error(), "row 3: key \"a.three\" is missing");
}

TEST(TextTables, MalformedFilesAreRefused) {
    struct Case {
        const char* json;
        // False in the last case alone, which is refused for its null; the others must fail even
        // with nulls allowed.
        bool nulls_allowed;
        std::string error;
    } const cases[] = {
        {R"({"a": "b"})", true, "not a JSON array of [key, text] pairs"},
        {R"([["a", "b"], )", true, "not valid JSON"},
        {R"([["a"]])", true, "row 1: not a [key, text] pair"},
        {R"([[1, "b"]])", true, "row 1: not a [key, text] pair"},
        {R"([["", "b"]])", true, "row 1: empty key"},
        {R"([["a", "b"], ["a", "c"]])", true, "row 2: key \"a\" appears twice"},
        {R"([["a", ""]])", true, "row 1: key \"a\" has an empty text"},
        {R"([["a", 3]])", true, "row 1: the text of \"a\" is not a text"},
        {R"([["a", null]])", false, "row 1: key \"a\" has no text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto rows = parse_text_rows(c.json, c.nulls_allowed);
        // Stops at a file that was wrongly accepted, since the next line may read error() only
        // when there is one.
        ASSERT_FALSE(rows.has_value());
        EXPECT_EQ(rows.error(), c.error);
    }
}

TEST(TextTables, GeneratedSourceEscapesTextsAndLeavesOutUntranslatedRows) {
    // The quotes, the backslash and the newline must come out as \042, \134 and \012. Three digits
    // are the most an octal escape can have, so a digit that follows in the text is not read into
    // it.
    const std::vector<TextRow> english{{"q", "say \"hi\"\\\n"}, {"u", "Schließen"}};
    // Language 5 has one text and one null, language 3 has nulls alone: the first shows a row left
    // out, the second a table with no rows.
    const std::vector<LanguageRows> languages{{5, {{"q", std::nullopt}, {"u", "Zu"}}}, {3, {{"q", std::nullopt}, {"u", std::nullopt}}}};
    const std::string source = generate_source("ns::tables", "ns/tables.hpp", english, languages);
    EXPECT_NE(source.find("#include \"ns/tables.hpp\""), std::string::npos);
    EXPECT_NE(source.find(R"({"q"sv, "say \042hi\042\134\012"sv})"), std::string::npos) << source;
    EXPECT_NE(source.find(R"({"u"sv, "Schließen"sv})"), std::string::npos);
    EXPECT_NE(source.find(R"({"u"sv, "Zu"sv})"), std::string::npos);
    // An untranslated row must be gone, not present with an empty text.
    EXPECT_EQ(source.find("\"q\"sv, \"\""), std::string::npos);
    EXPECT_NE(source.find("constexpr std::span<const kavri::CatalogEntry> kLanguage3;"), std::string::npos);
    EXPECT_NE(source.find("{kLanguage5, static_cast<kavri::UiLanguage>(5)}"), std::string::npos);
    EXPECT_NE(source.find("kavri::TextCatalog ns::tables(kavri::UiLanguage active)"), std::string::npos);
}

}  // namespace
}  // namespace text_tables
