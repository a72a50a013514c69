/*
 * Pins the JSON form of the formant settings: key order, number format, defaults and error texts.
 * Settings can be read through a parsed value tree or straight from text, and the tests run the
 * same inputs through both, since the two differ on repeated keys. Neither path checks ranges, so
 * out-of-range numbers must survive a round trip unchanged.
 */
#include "fx/formant_shift_json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/json.hpp"

namespace fx {
namespace {

std::string write(json::Style style, const FormantSettings& settings) {
    auto text = json::write_string(style, [&](json::Writer& w) { write_formant_settings(w, settings); });
    EXPECT_TRUE(text.has_value());
    return *text;
}

// The value-tree path of "project.json".
std::expected<FormantSettings, json::Error> from_tree(std::string_view text) {
    // A syntax error is passed on with the same error type as a refused field, so callers handle
    // both alike.
    auto doc = json::parse_value_tree(text);
    if (!doc) return std::unexpected(doc.error());
    return read_formant_settings(doc->root());
}

TEST(FormantSettingsJson, WritesAllKeysInOrder) {
    // Whole numbers keep a decimal part, and a default object still writes its three keys.
    EXPECT_EQ(write(json::Style::Compact, {}),
              R"({"shift_semitones":0.0,"preserve":1.0,"pitch_envelope_shift_semitones":0.0})");
    EXPECT_EQ(write(json::Style::Pretty, {-3.5f, 0.1f, 24.0f}),
              "{\n  \"shift_semitones\": -3.5,\n  \"preserve\": 0.1,\n  \"pitch_envelope_shift_semitones\": 24.0\n}");
}

TEST(FormantSettingsJson, RoundTripsOnBothPaths) {
    // 0.3333333 and -1e-7 need enough digits to come back as the same float. The last row lies
    // outside the musical range on purpose.
    const FormantSettings values[] = {{}, {-12.0f, 0.0f, 24.0f}, {0.3333333f, 0.7f, -1e-7f}, {40.0f, -2.0f, 1e30f}};
    for (const FormantSettings& s : values) {
        const std::string text = write(json::Style::Compact, s);
        SCOPED_TRACE(text);
        EXPECT_EQ(from_tree(text), s);
        EXPECT_EQ(parse_formant_settings(text), s);
        EXPECT_EQ(parse_formant_settings(write(json::Style::Pretty, s)), s);
    }
}

TEST(FormantSettingsJson, Reading) {
    const std::string unknown =
        "unknown field `gain`, expected one of `shift_semitones`, `preserve`, `pitch_envelope_shift_semitones`";
    // A repeated key is where the columns part: the value tree keeps the last value, 0.25, while
    // the text path refuses the input. An array fills the fields in their written order, and a
    // missing third entry keeps its default of 0.
    const struct Case {
        const char* name;
        const char* text;
        FormantSettings tree;  // value-tree result when tree_error is empty
        std::string tree_error;
        FormantSettings alone;  // text-path result when alone_error is empty
        std::string alone_error;
    } cases[] = {
        {"empty object", "{}", {0.0f, 1.0f, 0.0f}, "", {0.0f, 1.0f, 0.0f}, ""},
        {"only the shift", R"({"shift_semitones": 3})", {3.0f, 1.0f, 0.0f}, "", {3.0f, 1.0f, 0.0f}, ""},
        {"any order",
         R"({"pitch_envelope_shift_semitones": 2e0, "preserve": 0.25, "shift_semitones": -1.5})",
         {-1.5f, 0.25f, 2.0f},
         "",
         {-1.5f, 0.25f, 2.0f},
         ""},
        {"no range check",
         R"({"shift_semitones": 99, "preserve": -4})",
         {99.0f, -4.0f, 0.0f},
         "",
         {99.0f, -4.0f, 0.0f},
         ""},
        {"repeated key",
         R"({"preserve": 0.5, "shift_semitones": 1, "preserve": 0.25})",
         {1.0f, 0.25f, 0.0f},
         "",
         {},
         "duplicate field `preserve`"},
        {"unknown key", R"({"shift_semitones": 1, "gain": 2})", {}, unknown, {}, unknown},
        {"positional", "[1.5, 0.5]", {1.5f, 0.5f, 0.0f}, "", {1.5f, 0.5f, 0.0f}, ""},
        {"positional too long",
         "[1, 2, 3, 4]",
         {},
         "invalid length 4, expected struct FormantSettings with 3 elements",
         {},
         "invalid length 4, expected struct FormantSettings with 3 elements"},
        {"string",
         R"("up")",
         {},
         R"(invalid type: string "up", expected struct FormantSettings)",
         {},
         R"(invalid type: string "up", expected struct FormantSettings)"},
        {"null shift",
         R"({"shift_semitones": null})",
         {},
         "invalid type: null, expected f32",
         {},
         "invalid type: null, expected f32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tree = from_tree(c.text);
        const auto alone = parse_formant_settings(c.text);
        // A successful read turns into an empty text, so one comparison covers both unexpected
        // errors and errors that fail to appear.
        EXPECT_EQ(tree ? std::string() : tree.error().message(), c.tree_error);
        EXPECT_EQ(alone ? std::string() : alone.error().message(), c.alone_error);
        if (tree) {
            EXPECT_EQ(*tree, c.tree);
        }
        if (alone) {
            EXPECT_EQ(*alone, c.alone);
        }
    }
    // Text after the first complete value must be refused, even when it is valid JSON by itself.
    EXPECT_FALSE(parse_formant_settings("{} {}").has_value());
}

}  // namespace
}  // namespace fx
