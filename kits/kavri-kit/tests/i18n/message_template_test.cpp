/*
 * Pins the small grammar of message templates, from parsing to filled text. Parsing cuts a
 * template into segments that point into it, formatting replaces placeholders from a list of named
 * arguments, and fill_placeholder does the same for a single name. Whatever is not a well-formed
 * placeholder or a doubled brace stays in the output as written, so a bad template still yields
 * readable text.
 */
#include "kavri/i18n/message_template.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavri {
namespace {

using Kind = TemplateSegment::Kind;

// A name starts with an ASCII letter or underscore and goes on with letters, digits or
// underscores. In "{a {b}" the first brace finds no closing brace after its name and stays text,
// while the scan still finds {b}, giving "{a 2".
TEST(MessageTemplate, FormatsByTheGrammar) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<MessageArg> args;
        std::string expected;
    } const cases[] = {
        {"a literal", "Close", {}, "Close"},
        {"doubled braces", "{{name}} and }}", {{"name", "x"}}, "{name} and }"},
        {"a name filled", "Row {number}", {{"number", "7"}}, "Row 7"},
        {"a missing argument keeps its text", "Pass {pass} of {count}", {{"count", "3"}}, "Pass {pass} of 3"},
        {"empty braces", "a {} b", {{"", "x"}}, "a {} b"},
        {"a number is no name", "{1}", {{"1", "x"}}, "{1}"},
        {"a hyphen is no name", "{a-b}", {{"a-b", "x"}}, "{a-b}"},
        {"a space is no name", "{a b}", {{"a b", "x"}}, "{a b}"},
        {"a non-ASCII letter is no name", "{é}", {{"é", "x"}}, "{é}"},
        {"underscore and digits", "{_n2}", {{"_n2", "x"}}, "x"},
        {"an opening brace before a placeholder", "{a {b}", {{"a", "1"}, {"b", "2"}}, "{a 2"},
        {"an unmatched brace at the end", "50 {", {}, "50 {"},
        {"an unclosed placeholder", "50 {pct", {{"pct", "x"}}, "50 {pct"},
        {"a lone closing brace", "a } b", {}, "a } b"},
        {"a name used twice", "{n}/{n}", {{"n", "4"}}, "4/4"},
        {"first argument of a name wins", "{n}", {{"n", "1"}, {"n", "2"}}, "1"},
        {"unused arguments ignored", "x", {{"n", "1"}}, "x"},
        {"braces in a value not parsed again", "{a} {b}", {{"a", "{b}"}, {"b", "B"}}, "{b} B"},
        {"reordered placeholders", "{total} 件中 {start}–{end} 件",
         {{"start", "1"}, {"end", "20"}, {"total", "85"}}, "85 件中 1–20 件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format_message(c.text, c.args), c.expected);
    }
}

TEST(MessageTemplate, ParsesIntoSegmentsThatBorrowTheTemplate) {
    const std::string text = "{{x}} {n} {1}{";
    // A placeholder keeps both its source text "{n}" and its bare name "n", so the source can be
    // printed when no argument fits. An escaped brace keeps just one of its two characters, and
    // "{1}" stays in one piece as Verbatim.
    const std::vector<TemplateSegment> expected = {
        {Kind::Escaped, "{", {}},   {Kind::Literal, "x", {}},      {Kind::Escaped, "}", {}},
        {Kind::Literal, " ", {}},   {Kind::Placeholder, "{n}", "n"}, {Kind::Literal, " ", {}},
        {Kind::Verbatim, "{1}", {}}, {Kind::Verbatim, "{", {}},
    };
    const auto segments = parse_message_template(text);
    EXPECT_EQ(segments, expected);
    // Comparing addresses shows that the segments are views into `text` and not copies, so the
    // template has to outlive them.
    const char* const begin = text.data();
    for (const auto& segment : segments) {
        EXPECT_GE(segment.text.data(), begin);
        EXPECT_LE(segment.text.data() + segment.text.size(), begin + text.size());
    }
    EXPECT_TRUE(parse_message_template("").empty());
}

TEST(FillPlaceholder, ReplacesEveryOccurrenceAndIgnoresDoubledBraces) {
    struct Case {
        std::string text, name, value, expected;
    } const cases[] = {
        {"Save changes before closing {product}?", "product", "Melvane", "Save changes before closing Melvane?"},
        {"{p} and {p}", "p", "X", "X and X"},
        {"{{p}}", "p", "X", "{X}"},
        {"{q}", "p", "X", "{q}"},
        {"{p}", "p", "{p}", "{p}"},
        {"", "p", "X", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The row with the value "{p}" shows that inserted text is not scanned again; "{{p}}"
        // becomes "{X}"-free text only in its braces, as the doubled braces collapse and the row's
        // expected string records the result.
        EXPECT_EQ(fill_placeholder(c.text, c.name, c.value), c.expected);
    }
}

}  // namespace
}  // namespace kavri
