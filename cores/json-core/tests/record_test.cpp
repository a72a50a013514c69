/*
 * Exercises records that are declared once, as a constexpr list of keys, member pointers and
 * codecs, and then used both to write and to read JSON. Most reading tests write the result back
 * in compact form, so a single expected string covers either the value or the error message. The
 * same approach is applied to fixed-length lists, to variants tagged by a single key, and to
 * fields left out while they hold their default.
 */
#include "json/record.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/json.hpp"

namespace json {
namespace {

enum class Shade : std::uint8_t { Light, Dark };
constexpr std::array<EnumName<Shade>, 2> kShadeNames{{{"light", Shade::Light}, {"dark", Shade::Dark}}};

// Appears in JSON as a bare number, not an object: wrapper() in kTake reads and writes the one
// member directly, so Id{7} is 7.
struct Id {
    std::uint64_t value = 0;
};
// Has two JSON forms in these tests: an array [start, end] through span_as within Take, and an
// object with two keys in the test of checks across fields.
struct Range {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

struct Print {
    std::uint64_t bytes = 0;
    std::string sha;
};
// The order of the entries is the order of the written keys and also of the positional form, so
// [5,"s"] reads as bytes 5 and sha "s".
constexpr auto kPrint =
    record<Print>("Print", Extra::Refuse, required("bytes", &Print::bytes), required("sha", &Print::sha));

// One field of every presence rule and of most codecs, in an open record.
struct Take {
    Id id;
    Range range;
    // The member initialisers are the defaults for reading: defaulted() is given no value in
    // kTake, so an input without "gain" yields 1.0 from here. Changing an initialiser changes what
    // older text means.
    float gain = 1.0f;
    Shade shade = Shade::Dark;
    std::optional<float> pitch;
    std::optional<std::string> label;
    std::vector<Print> prints;
    // The default is not empty, so an empty list must be written as [] and not left out; otherwise
    // it would read back as [1,2].
    std::vector<std::uint8_t> steps = {1, 2};
};
// Covers the different ways to treat a missing value. On writing, nullable puts null for an empty
// pitch, while skip_if_none and skip_if_empty drop the key, and defaulted fields are written even
// when they hold the default. On reading, only id and range must be present in the object form.
constexpr auto kTake = record<Take>(
    "Take", Extra::Skip,
    required("id", &Take::id, wrapper(&Id::value, checked(read_nonzero_u64))),
    required("range", &Take::range, span_as<Range>()),
    defaulted("gain", &Take::gain),
    defaulted("shade", &Take::shade, enum_names(kShadeNames)),
    nullable("pitch", &Take::pitch, checked(read_pitch_hz)),
    skip_if_none("label", &Take::label),
    skip_if_empty("prints", &Take::prints, list(kPrint)),
    defaulted("steps", &Take::steps));

std::string compact(const Take& take) {
    return write_string(Style::Compact, [&](Writer& w) { kTake.write(w, take); }).value();
}

TEST(Record, WritesEveryKeyInOrderExceptThoseLeftOut) {
    Take full;
    full.id = {7};
    full.range = {10, 20};
    full.gain = 0.5f;
    full.shade = Shade::Light;
    full.pitch = 440.0f;
    full.label = "a\"b";
    full.prints = {{3, "ab"}};
    full.steps = {};
    // Apart from the id, this keeps every default, so pitch appears as null while label and prints
    // disappear from the text.
    Take bare{};
    bare.id = {1};
    const struct Case {
        const char* name;
        Take take;
        const char* text;
    } cases[] = {
        {"every optional present", full,
         R"({"id":7,"range":[10,20],"gain":0.5,"shade":"light","pitch":440.0,"label":"a\"b",)"
         R"("prints":[{"bytes":3,"sha":"ab"}],"steps":[]})"},
        {"none and empty", bare, R"({"id":1,"range":[0,0],"gain":1.0,"shade":"dark","pitch":null,"steps":[1,2]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compact(c.take), c.text);
    }
    // Pretty style indents by two spaces, puts one space after the colon and ends without a
    // newline.
    EXPECT_EQ(write_string(Style::Pretty,
                           [&](Writer& w) {
                               kPrint.write(w, {3, "ab"});
                           })
                  .value(),
              "{\n  \"bytes\": 3,\n  \"sha\": \"ab\"\n}");
}

// In the positional form prints and steps may be missing at the end, but label may not: six
// elements with a final null are accepted and five are refused, although an object may omit the
// label. Nested prints given as arrays come back as objects, because writing uses the object form.
TEST(Record, ReadsByTheSameDeclaration) {
    const struct Case {
        const char* name;
        const char* text;
        const char* result;  // the record written back compactly, or the error text
    } cases[] = {
        {"only the required keys", R"({"range":[1,2],"id":3})",
         R"({"id":3,"range":[1,2],"gain":1.0,"shade":"dark","pitch":null,"steps":[1,2]})"},
        {"optionals null and given", R"({"id":3,"range":[1,2],"pitch":null,"label":"x","prints":[[5,"s"]]})",
         R"({"id":3,"range":[1,2],"gain":1.0,"shade":"dark","pitch":null,"label":"x",)"
         R"("prints":[{"bytes":5,"sha":"s"}],"steps":[1,2]})"},
        {"unknown key skipped", R"({"id":3,"range":[1,2],"extra":{}})",
         R"({"id":3,"range":[1,2],"gain":1.0,"shade":"dark","pitch":null,"steps":[1,2]})"},
        {"positional, defaults at the end", R"([3,[1,2],0.25,"light",220,null])",
         R"({"id":3,"range":[1,2],"gain":0.25,"shade":"light","pitch":220.0,"steps":[1,2]})"},
        {"positional without an optional", R"([3,[1,2],0.25,"light",220])",
         "invalid length 5, expected struct Take with 8 elements"},
        {"required key absent", R"({"id":3})", "missing field `range`"},
        {"wrapped reader", R"({"id":0,"range":[1,2]})", "invalid value: integer `0`, expected a nonzero u64"},
        {"span reader", R"({"id":1,"range":[2,1]})", "sample span is reversed"},
        {"checked reader", R"({"id":1,"range":[1,2],"pitch":-1})", "pitch must be finite and positive"},
        {"enumeration", R"({"id":1,"range":[1,2],"shade":"grey"})",
         "unknown variant `grey`, expected one of `light`, `dark`"},
        {"nested closed record", R"({"id":1,"range":[1,2],"prints":[{"bytes":1,"sha":"s","x":0}]})",
         "unknown field `x`, expected one of `bytes`, `sha`"},
        {"list element", R"({"id":1,"range":[1,2],"steps":[256]})", "invalid value: integer `256`, expected u8"},
        {"not a record", "true", "invalid type: boolean `true`, expected struct Take"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto take = read_text(c.text, [](Value v) { return kTake.read(v); });
        EXPECT_EQ(take ? compact(*take) : take.error().message(), c.result);
    }
}

// The check takes the complete record, so it can compare fields with each other.
TEST(Record, CheckAcrossFieldsRunsOnTheRecordRead) {
    const auto ordered = [](const Range& r) -> std::expected<void, Error> {
        if (r.end < r.start) return std::unexpected(Error{Error::Custom{"end before start"}});
        return {};
    };
    constexpr auto range = record<Range>("Range", Extra::Refuse, required("start", &Range::start),
                                         required("end", &Range::end));
    const struct Case {
        const char* name;
        const char* text;
        const char* error;  // empty: reads
    } cases[] = {
        {"passes", R"({"start":1,"end":2})", ""},
        {"fails the check", R"({"start":3,"end":2})", "end before start"},
        {"read failure comes first", R"({"start":3})", "missing field `end`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = read_text(c.text, [&](Value v) { return range.read(v, ordered); });
        EXPECT_EQ(r ? "" : r.error().message(), c.error);
    }
}

TEST(Record, FixedList) {
    // The description completes the message both for a wrong length and for a value that is not a
    // list. An error inside an element keeps the element codec's own message.
    constexpr auto pair = fixed_list<2>(enum_names(kShadeNames), "a pair of shades");
    const struct Case {
        const char* name;
        const char* text;
        const char* result;  // written back compactly, or the error text
    } cases[] = {
        {"two", R"(["dark","light"])", R"(["dark","light"])"},
        {"one", R"(["dark"])", "invalid length 1, expected a pair of shades"},
        {"three", R"(["dark","dark","dark"])", "invalid length 3, expected a pair of shades"},
        {"not a list", R"("dark")", "invalid type: string \"dark\", expected a pair of shades"},
        {"element", R"(["dark","grey"])", "unknown variant `grey`, expected one of `light`, `dark`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = read_text(c.text, [&](Value v) { return pair.read(v); });
        const std::string result = value ? write_string(Style::Compact, [&](Writer& w) { pair.write(w, *value); }).value()
                                         : value.error().message();
        EXPECT_EQ(result, c.result);
    }
}

struct Off {};
using Switch = std::variant<Off, Print>;
// The entries stand in the same order as the types in Switch: "off" for Off, "print" for Print.
// The fields of "print" are declared anew, not taken from kPrint, and are looser: sha has a
// default and unknown keys are skipped, so {"bytes":2,"x":0} reads with an empty sha.
constexpr auto kSwitch = external_variant<Switch>(
    unit("off"),
    alternative("print", Extra::Skip,
                required("bytes", &Print::bytes),
                defaulted("sha", &Print::sha)));

// A unit is accepted as "off" or {"off":null} but is written only as the bare name. Payload errors
// name the tag, as in "struct print", and the payload must be an object even though kPrint itself
// also reads arrays.
TEST(Record, ExternallyTaggedVariant) {
    const struct Case {
        const char* name;
        const char* text;
        const char* result;  // the value written back compactly, or the error text
    } cases[] = {
        {"unit as its name", R"("off")", R"("off")"},
        {"unit with null", R"({"off":null})", R"("off")"},
        {"payload, open", R"({"print":{"bytes":2,"x":0}})", R"({"print":{"bytes":2,"sha":""}})"},
        {"payload error", R"({"print":{}})", "missing field `bytes`"},
        {"payload has no positional form", R"({"print":[2]})", "invalid type: sequence, expected struct print"},
        {"data variant as a bare name", R"("print")", "invalid type: string \"print\", expected the data of variant `print`"},
        {"unknown name", R"("on")", "unknown variant `on`, expected one of `off`, `print`"},
        {"two keys", R"({"off":null,"print":{}})", "invalid type: map with 2 keys, expected a map with a single key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = read_text(c.text, [](Value v) { return kSwitch.read(v); });
        const std::string result =
            value ? write_string(Style::Compact, [&](Writer& w) { kSwitch.write(w, *value); }).value()
                  : value.error().message();
        EXPECT_EQ(result, c.result);
    }
}

// A field left out while it holds the value of a value-initialised record.
struct Lamp {
    // Neither default is the zero value of its type: Dark is the second enumerator and level is
    // 0.5. Comparing with zero in place of the initialisers would therefore give different text.
    Shade shade = Shade::Dark;
    float level = 0.5f;
};
constexpr auto kLamp = record<Lamp>("Lamp", Extra::Refuse, skip_if_default("shade", &Lamp::shade, enum_names(kShadeNames)),
                                    skip_if_default("level", &Lamp::level));

TEST(Record, SkipIfDefaultLeavesOutOnlyTheDefault) {
    const struct Case {
        const char* name;
        Lamp lamp;
        const char* text;
    } cases[] = {
        {"both default", {}, "{}"},
        {"shade changed", {Shade::Light, 0.5f}, R"({"shade":"light"})"},
        {"level changed", {Shade::Dark, 0.25f}, R"({"level":0.25})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = write_string(Style::Compact, [&](Writer& w) { kLamp.write(w, c.lamp); }).value();
        EXPECT_EQ(text, c.text);
        // Reading back shows that leaving a key out loses nothing: {} restores Dark and 0.5. Lamp
        // has no equality operator, so its fields are compared one by one.
        auto back = read_text(text, [](Value v) { return kLamp.read(v); });
        ASSERT_TRUE(back.has_value()) << back.error().message();
        EXPECT_EQ(back->shade, c.lamp.shade);
        EXPECT_EQ(back->level, c.lamp.level);
    }
}

}  // namespace
}  // namespace json
