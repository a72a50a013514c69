/*
 * Exercises the hand-written way of reading JSON into C++ values: parse text to a document, take
 * its root value, and pass that to a reader function that returns either the value or an error.
 * Records go through a RecordReader, which is built from a value and a shape, asked for each
 * field, and then finished. Other tests cover single values, UUID text, tagged enumerations,
 * syntax failures and error wording. Many tables compare the whole error message, so a change of
 * wording breaks them. Two parse routes are used, and they differ on repeated keys: the value tree
 * keeps the last one, while read_text refuses a repeated field.
 */
#include "json/json.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace json {
namespace {

// Parentheses matter here: they give 64 copies of 'a', whereas braces would give a string of two
// characters.
const std::string kSha(64, 'a');

// A closed record of two required keys.
struct Fingerprint {
    std::uint64_t encoded_bytes = 0;
    std::string sha256;
    // Lets the tests compare whole records with EXPECT_EQ, also when they are elements of
    // Mixed::prints.
    friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

// The order is also that of the positional form, so [1024, "aa..."] fills encoded_bytes first and
// sha256 second.
constexpr std::string_view kFingerprintKeys[] = {"encodedBytes", "sha256"};
// The name given here appears in messages as "struct AssetFingerprint", not the C++ type's name.
// Extra::Refuse turns a key outside the table into an error.
constexpr RecordShape kFingerprint{"AssetFingerprint", kFingerprintKeys, Extra::Refuse};

// The field calls return nothing that is looked at here. A failure in one of them surfaces through
// finish(), which must therefore be asked before f is handed out.
std::expected<Fingerprint, Error> read_fingerprint(Value v) {
    Fingerprint f;
    RecordReader r(v, kFingerprint);
    r.required("encodedBytes", f.encoded_bytes);
    r.required("sha256", f.sha256);
    if (auto done = r.finish(); !done) return std::unexpected(done.error());
    return f;
}

// An open record with a required, a defaulted, an optional and a nested field.
struct Mixed {
    std::uint64_t id = 0;
    float gain = 0.0f;
    // Stays empty both when the key is absent and when it is null.
    std::optional<float> pitch;
    std::vector<Fingerprint> prints;
    friend bool operator==(const Mixed&, const Mixed&) = default;
};

// Positional input follows this order: [7, 0.5, 220, [[1, "aa..."]]] gives id 7, gain 0.5, pitch
// 220 and one print.
constexpr std::string_view kMixedKeys[] = {"id", "gain", "pitch", "prints"};
// Extra::Skip makes the record open, so {"id": 7, "extra": [1, {"a": 2}]} reads as if "extra" were
// not there, whatever its value holds.
constexpr RecordShape kMixed{"Mixed", kMixedKeys, Extra::Skip};

std::expected<Mixed, Error> read_mixed(Value v) {
    Mixed m;
    RecordReader r(v, kMixed);
    // The third argument replaces the plain reader for the field's type, which is how 0 is refused
    // here although it is a valid u64.
    r.required("id", m.id, read_nonzero_u64);
    // The default of 1.0f differs on purpose from the member's initial 0.0f: a result of 1.0 shows
    // that the value came from this call and not from the struct.
    r.defaulted("gain", m.gain, 1.0f);
    r.optional("pitch", m.pitch, read_pitch_hz);
    // Each element goes through read_fingerprint with a RecordReader of its own. An error in an
    // element becomes the error of the whole read, so a print without its hash reports "missing
    // field `sha256`".
    r.defaulted("prints", m.prints, {}, list_of(read_fingerprint));
    if (auto done = r.finish(); !done) return std::unexpected(done.error());
    return m;
}

// Runs a reader over the value-tree route, with the same arguments as read_text so that tests can
// swap the two. The document is a local that outlives the call to the reader, and the result is
// returned by value.
template <class T>
std::expected<T, Error> from_tree(std::string_view text, std::expected<T, Error> (*read)(Value)) {
    auto doc = parse_value_tree(text);
    if (!doc) return std::unexpected(doc.error());
    return read(doc->root());
}

// The same text goes down both routes. The tree keeps the later encodedBytes, 2, while reading
// directly from text stops at the repetition.
TEST(RecordReader, RepeatedKeyLastWinsOnTreeAndFailsOnText) {
    const std::string text = R"({"encodedBytes": 1, "encodedBytes": 2, "sha256": ")" + kSha + R"("})";
    auto tree = from_tree(text, read_fingerprint);
    ASSERT_TRUE(tree) << tree.error().message();
    EXPECT_EQ(*tree, (Fingerprint{2, kSha}));

    auto entry = read_text(text, read_fingerprint);
    ASSERT_FALSE(entry);
    EXPECT_EQ(entry.error().message(), "duplicate field `encodedBytes`");
}

// Repetition matters only for keys the record knows: "x" appears twice with values of different
// types, and id is still read as 3.
TEST(RecordReader, RepeatedUnknownKeyOfOpenRecordIsSkippedOnText) {
    auto m = read_text(R"({"x": 1, "id": 3, "x": "again"})", read_mixed);
    ASSERT_TRUE(m) << m.error().message();
    EXPECT_EQ(*m, (Mixed{3, 1.0f, std::nullopt, {}}));
}

// The two forms treat absence differently. An object may omit pitch, but an array may stop early
// only where the remaining fields are defaulted: [7, 0.5, null] reads with empty prints, while [7,
// 0.5] fails because the optional pitch has no element. Extra elements fail even though the record
// is open to unknown keys.
TEST(RecordReader, ObjectAndPositionalForms) {
    const std::string s = "\"" + kSha + "\"";
    const struct Case {
        const char* name;
        std::string text;
        // Holds the record when the case must succeed. When it is empty, the error text must match
        // instead.
        std::optional<Mixed> expected;
        const char* error;
    } cases[] = {
        {"object, defaults", R"({"id": 7})", Mixed{7, 1.0f, std::nullopt, {}}, nullptr},
        {"object, null optional", R"({"pitch": null, "id": 7, "gain": 0.5})", Mixed{7, 0.5f, std::nullopt, {}},
         nullptr},
        {"object, unknown key skipped", R"({"id": 7, "extra": [1, {"a": 2}]})", Mixed{7, 1.0f, std::nullopt, {}},
         nullptr},
        {"complete array", "[7, 0.5, 220, [[1, " + s + "]]]", Mixed{7, 0.5f, 220.0f, {{1, kSha}}}, nullptr},
        {"array missing defaulted tail", "[7, 0.5, null]", Mixed{7, 0.5f, std::nullopt, {}}, nullptr},
        {"array missing optional", "[7, 0.5]", std::nullopt, "invalid length 2, expected struct Mixed with 4 elements"},
        {"array missing required", "[]", std::nullopt, "invalid length 0, expected struct Mixed with 4 elements"},
        {"array too long", "[7, 0.5, null, [], 1]", std::nullopt,
         "invalid length 5, expected struct Mixed with 4 elements"},
        {"missing required key", R"({"gain": 2})", std::nullopt, "missing field `id`"},
        {"nested failure ends the read", R"({"id": 1, "prints": [{"encodedBytes": 1}]})", std::nullopt,
         "missing field `sha256`"},
        {"nonzero kind given 0", R"({"id": 0})", std::nullopt, "invalid value: integer `0`, expected a nonzero u64"},
        {"pitch not positive", R"({"id": 1, "pitch": 0.0})", std::nullopt, "pitch must be finite and positive"},
        {"wrong type", R"("id")", std::nullopt, "invalid type: string \"id\", expected struct Mixed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // None of these inputs repeats a key, so both routes must agree on the value and on the
        // exact message.
        for (const bool tree : {true, false}) {
            auto m = tree ? from_tree(c.text, read_mixed) : read_text(c.text, read_mixed);
            if (c.expected) {
                ASSERT_TRUE(m) << m.error().message();
                EXPECT_EQ(*m, *c.expected);
            } else {
                ASSERT_FALSE(m);
                EXPECT_EQ(m.error().message(), c.error);
            }
        }
    }
}

// Both fields are required, so in the positional form only an array of exactly two elements is
// accepted. The unknown key is refused even though both required keys are present.
TEST(RecordReader, ClosedRecordRefusesUnknownKeyAndShortArray) {
    const struct Case {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"unknown key", R"({"encodedBytes": 1, "sha256": "x", "size": 2})",
         "unknown field `size`, expected one of `encodedBytes`, `sha256`"},
        {"short array", "[1024]", "invalid length 1, expected struct AssetFingerprint with 2 elements"},
        {"long array", "[1024, \"" + kSha + "\", 0]",
         "invalid length 3, expected struct AssetFingerprint with 2 elements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = from_tree(c.text, read_fingerprint);
        ASSERT_FALSE(f);
        EXPECT_EQ(f.error().message(), c.error);
    }
    // The matching length succeeds, which shows that the failures above come from the element
    // count and not from the positional form itself.
    auto array = from_tree("[1024, \"" + kSha + "\"]", read_fingerprint);
    ASSERT_TRUE(array);
    EXPECT_EQ(*array, (Fingerprint{1024, kSha}));
}

// "ok" or the error's text.
template <class T>
std::string outcome(const std::expected<T, Error>& r) {
    return r ? "ok" : r.error().message();
}

// Two kinds of failure are told apart. "Invalid type" means the JSON value is of the wrong kind,
// and a number written with a point or exponent counts as floating point even when it is whole, as
// 1.0 and 1e3 do. "Invalid value" means an integer outside the target's range. 9223372036854775808
// is 2^63, which still fits 64 unsigned bits, so i64 reports its value; 18446744073709551616 is
// 2^64, fits no 64-bit integer, and is reported as floating point.
TEST(ValueReaders, KindsAndTheirFailures) {
    using Read = std::string (*)(Value);
    // These lambdas capture nothing, so they convert to the plain function pointer Read. Passing
    // the result through outcome() drops its type, which lets readers of different types share one
    // table.
    const Read u64 = [](Value v) { return outcome(read_as<std::uint64_t>(v)); };
    const Read u8 = [](Value v) { return outcome(read_as<std::uint8_t>(v)); };
    const Read i16 = [](Value v) { return outcome(read_as<std::int16_t>(v)); };
    const Read i64 = [](Value v) { return outcome(read_as<std::int64_t>(v)); };
    const Read f32 = [](Value v) { return outcome(read_as<float>(v)); };
    // Two checks run in turn: 256 and -1 already fail as u8, while 128 is a valid u8 and fails the
    // narrower note range with a message of its own.
    const Read midi = [](Value v) { return outcome(read_midi_note(v)); };
    // The value is judged after it has become a float: 1e39 is finite as text but infinite as f32
    // and is refused, while 1e-40 stays a positive subnormal and passes.
    const Read hz = [](Value v) { return outcome(read_pitch_hz(v)); };
    // A span is an array of exactly two u64 values. Equal ends are allowed, so [5, 5] is an empty
    // span, and only an end below the start counts as reversed.
    const Read span = [](Value v) { return outcome(read_sample_span(v)); };
    const Read text = [](Value v) { return outcome(read_string(v)); };
    const struct Case {
        const char* name;
        const char* text;
        Read read;
        const char* outcome;
    } cases[] = {
        {"u64 zero", "0", u64, "ok"},
        {"u64 negative zero", "-0", u64, "ok"},
        {"u64 max", "18446744073709551615", u64, "ok"},
        {"u64 with fraction", "1.0", u64, "invalid type: floating point `1.0`, expected u64"},
        {"u64 with exponent", "1e3", u64, "invalid type: floating point `1e3`, expected u64"},
        {"u64 negative", "-1", u64, "invalid value: integer `-1`, expected u64"},
        {"u64 beyond 64 bits", "18446744073709551616", u64,
         "invalid type: floating point `18446744073709551616`, expected u64"},
        {"u64 null", "null", u64, "invalid type: null, expected u64"},
        {"u8 above range", "256", u8, "invalid value: integer `256`, expected u8"},
        {"i16 min", "-32768", i16, "ok"},
        {"i16 below range", "-32769", i16, "invalid value: integer `-32769`, expected i16"},
        {"i64 min", "-9223372036854775808", i64, "ok"},
        {"i64 above range", "9223372036854775808", i64, "invalid value: integer `9223372036854775808`, expected i64"},
        {"f32 integer", "-6", f32, "ok"},
        {"f32 null", "null", f32, "invalid type: null, expected f32"},
        {"f32 string", "\"1\"", f32, "invalid type: string \"1\", expected f32"},
        {"midi 127", "127", midi, "ok"},
        {"midi 128", "128", midi, "MIDI note must be in 0..=127"},
        {"midi 256", "256", midi, "invalid value: integer `256`, expected u8"},
        {"midi -1", "-1", midi, "invalid value: integer `-1`, expected u8"},
        {"hz zero", "0.0", hz, "pitch must be finite and positive"},
        {"hz negative", "-440", hz, "pitch must be finite and positive"},
        {"hz infinite as f32", "1e39", hz, "pitch must be finite and positive"},
        {"hz subnormal", "1e-40", hz, "ok"},
        {"span empty", "[5, 5]", span, "ok"},
        {"span reversed", "[6, 5]", span, "sample span is reversed"},
        {"span short", "[5]", span, "invalid length 1, expected a sample span [start, end]"},
        {"span long", "[1, 2, 3]", span, "invalid length 3, expected a sample span [start, end]"},
        {"span negative", "[-1, 2]", span, "invalid value: integer `-1`, expected u64"},
        {"string bool", "true", text, "invalid type: boolean `true`, expected a string"},
        {"string array", "[]", text, "invalid type: sequence, expected a string"},
        {"string object", "{}", text, "invalid type: map, expected a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = parse_value_tree(c.text);
        ASSERT_TRUE(doc) << doc.error().message();
        EXPECT_EQ(c.read(doc->root()), c.outcome);
    }
}

// The length of the text selects the form: 32 is bare digits, 36 has hyphens, 38 adds braces and
// 45 adds the nine characters of "urn:uuid:". That is why a hyphen in a text of 32 characters is a
// bad character and not a misplaced separator. Positions in messages count from 0 over the whole
// text, prefix included, so the 'x' of "urn:uxid:" is at 5, while groups count from 1.
TEST(Uuid, TextForms) {
    const std::string canonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";
    const struct Case {
        const char* name;
        const char* text;
        const char* outcome;  // the canonical text, or the error
    } cases[] = {
        {"simple", "67E5504410B1426F9247BB680E5FE0C8", nullptr},
        {"hyphenated upper case", "67E55044-10B1-426F-9247-BB680E5FE0C8", nullptr},
        {"braced", "{67e55044-10b1-426f-9247-bb680e5fe0c8}", nullptr},
        {"urn", "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8", nullptr},
        {"urn upper case", "URN:UUID:67E55044-10B1-426F-9247-BB680E5FE0C8", nullptr},
        {"35 characters", "67e55044-10b1-426f-9247-bb680e5fe0c",
         "UUID parsing failed: invalid length 35, expected 32, 36, 38 or 45 characters"},
        {"bad character", "67e55044-10b1-426f-9247-bb680e5fe0cg",
         "UUID parsing failed: invalid character 'g' at position 35, expected a hexadecimal digit or '-'"},
        {"misplaced hyphen", "67e5504-410b1-426f-9247-bb680e5fe0c8",
         "UUID parsing failed: group 1 has 7 characters, expected 8"},
        {"hyphens in simple form", "67e55044-10b1-426f-9247-bb680e5f",
         "UUID parsing failed: invalid character '-' at position 8, expected a hexadecimal digit"},
        {"missing brace", "(67e55044-10b1-426f-9247-bb680e5fe0c8}",
         "UUID parsing failed: invalid character '(' at position 0, expected '{'"},
        {"bad prefix", "urn:uxid:67e55044-10b1-426f-9247-bb680e5fe0c8",
         "UUID parsing failed: invalid character 'x' at position 5, expected the prefix \"urn:uuid:\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto id = parse_uuid(c.text);
        // A null outcome marks a case that must parse. Every accepted form, in either letter case,
        // has to come out as the same lower-case hyphenated text.
        if (c.outcome == nullptr) {
            ASSERT_TRUE(id) << id.error().message();
            EXPECT_EQ(format_uuid(*id), canonical);
        } else {
            ASSERT_FALSE(id);
            EXPECT_EQ(id.error().message(), c.outcome);
        }
    }
    // A number never reaches the UUID text parser, so the message speaks of a type and lacks the
    // "UUID parsing failed" prefix.
    auto doc = parse_value_tree("1");
    EXPECT_EQ(outcome(read_uuid(doc->root())), "invalid type: integer `1`, expected a UUID string");
}

enum class Mode { Final, Preview, Scaled };
// The extra braces are needed because std::array wraps a built-in array: one pair for the
// std::array, one for the array inside, and one for each entry. Names are matched with their case,
// so "Final" is unknown, and the message lists them in table order.
constexpr std::array<EnumName<Mode>, 2> kModeNames{{{"final", Mode::Final}, {"preview", Mode::Preview}}};

// A variant without data may be a bare string or an object with that one key and a null value. The
// number of keys is checked before the names, so two valid names together still fail.
TEST(EnumTags, ExternallyTagged) {
    const struct Case {
        const char* name;
        const char* text;
        const char* outcome;
    } cases[] = {
        {"bare name", R"("final")", "ok"},
        {"name with null", R"({"final": null})", "ok"},
        {"unit with data", R"({"final": 1})", "invalid type: integer `1`, expected null for variant `final`"},
        {"empty object", "{}", "invalid type: map with 0 keys, expected a map with a single key"},
        {"two keys", R"({"final": null, "preview": null})",
         "invalid type: map with 2 keys, expected a map with a single key"},
        {"unknown name", R"("Final")", "unknown variant `Final`, expected one of `final`, `preview`"},
        {"number", "3", "invalid type: integer `3`, expected a variant name or a map with a single key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = parse_value_tree(c.text);
        ASSERT_TRUE(doc);
        auto mode = read_enum(doc->root(), kModeNames);
        EXPECT_EQ(outcome(mode), c.outcome);
        // Both inputs that succeed name "final", so one expected value serves them all.
        if (mode) {
            EXPECT_EQ(*mode, Mode::Final);
        }
    }

    // A variant with data needs its payload.
    constexpr VariantName kVariants[] = {{"final", false}, {"scaled", true}};
    auto bare = parse_value_tree(R"("scaled")");
    EXPECT_EQ(outcome(read_external_tag(bare->root(), kVariants)),
              "invalid type: string \"scaled\", expected the data of variant `scaled`");
    auto data = parse_value_tree(R"({"scaled": [2]})");
    auto tagged = read_external_tag(data->root(), kVariants);
    ASSERT_TRUE(tagged);
    // The index is the position in kVariants, and the payload is the value under the key, passed
    // on unread for the caller to interpret.
    EXPECT_EQ(tagged->index, 1u);
    ASSERT_TRUE(tagged->payload);
    EXPECT_EQ(tagged->payload->kind(), Kind::Array);
}

// {"format": "audio", "encoding": ...} closed; {"format": "midi"} ignores other keys.
std::expected<std::string, Error> read_format(Value v) {
    // The tag comes back as a position in this table, so the comparisons with 0 below depend on
    // "audio" staying first.
    static constexpr std::string_view kNames[] = {"audio", "midi"};
    // "format" has to be listed although the tag is read separately: the audio record is closed
    // and would otherwise refuse its own tag as an unknown key.
    static constexpr std::string_view kAudioKeys[] = {"format", "encoding"};
    static constexpr std::string_view kMidiKeys[] = {"format"};
    static constexpr RecordShape kAudio{"ExportFormat", kAudioKeys, Extra::Refuse, Form::ObjectOnly};
    static constexpr RecordShape kMidi{"ExportFormat", kMidiKeys, Extra::Skip, Form::ObjectOnly};
    // The tag is looked up before any other field, so it may stand anywhere in the object, even
    // after "encoding".
    auto tag = read_internal_tag(v, "format", kNames);
    if (!tag) return std::unexpected(tag.error());
    std::string out = *tag == 0 ? "audio:" : "midi";
    // The same value is read a second time, now with the shape that the tag selected.
    RecordReader r(v, *tag == 0 ? kAudio : kMidi);
    if (*tag == 0) {
        std::string encoding;
        r.required("encoding", encoding);
        out += encoding;
    }
    // Needed on the midi branch too, where no field was requested. For audio this is where a
    // missing "encoding" or an extra "bits" is reported.
    if (auto done = r.finish(); !done) return std::unexpected(done.error());
    return out;
}

TEST(EnumTags, InternallyTagged) {
    const struct Case {
        const char* name;
        const char* text;
        const char* outcome;
    } cases[] = {
        {"tag after the fields", R"({"encoding": "wav24", "format": "audio"})", "audio:wav24"},
        {"midi ignores other keys", R"({"format": "midi", "encoding": "wav16"})", "midi"},
        {"audio without encoding", R"({"format": "audio"})", "missing field `encoding`"},
        {"audio with extra key", R"({"format": "audio", "encoding": "wav16", "bits": 16})",
         "unknown field `bits`, expected one of `format`, `encoding`"},
        {"no tag", R"({"encoding": "wav16"})", "missing field `format`"},
        {"unknown tag", R"({"format": "video"})", "unknown variant `video`, expected one of `audio`, `midi`"},
        {"not an object", R"(["midi"])", "invalid type: sequence, expected a map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = parse_value_tree(c.text);
        ASSERT_TRUE(doc);
        auto format = read_format(doc->root());
        // Success and failure share one column, since the reader's result is itself a string.
        EXPECT_EQ(format ? *format : format.error().message(), c.outcome);
    }
    // A repeated tag fails on the text path.
    EXPECT_EQ(outcome(read_text(R"({"format": "midi", "format": "midi"})", read_format)), "duplicate field `format`");
}

// Only the start of a syntax message is compared, which leaves the parser free to word the
// details. The depth case closes every bracket, so its nesting is the only thing wrong with it.
TEST(Parse, SyntaxFailures) {
    const struct Case {
        const char* name;
        std::string text;
        const char* starts_with;
    } cases[] = {
        {"trailing value", "{} x", "invalid JSON: "},
        {"empty", "", "invalid JSON: "},
        {"ill-formed UTF-8", "\"\xff\"", "invalid JSON: "},
        {"unterminated", "[1, 2", "invalid JSON: "},
        {"too deep", std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']'),
         "JSON nesting is deeper than 128 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool tree : {true, false}) {
            auto doc = tree ? parse_value_tree(c.text) : parse_text(c.text);
            ASSERT_FALSE(doc);
            EXPECT_TRUE(doc.error().message().starts_with(c.starts_with)) << doc.error().message();
        }
    }
    // Exactly kMaxDepth levels are still accepted, and one more is refused by the case above.
    // White space around the single value is allowed.
    EXPECT_TRUE(parse_text(std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']')));
    EXPECT_TRUE(parse_text(" {} \n\t"));
}

// Errors are built directly here, without a reader. The list of expected names changes the
// wording: no names give "there are none", one gives "expected `a`", and several give "expected
// one of". Custom text is passed through unchanged, while UUID text gets a prefix.
TEST(Error, FixedTexts) {
    const struct Case {
        Error error;
        const char* text;
    } cases[] = {
        {{Error::MidiNoteRange{}}, "MIDI note must be in 0..=127"},
        {{Error::PitchNotPositive{}}, "pitch must be finite and positive"},
        {{Error::ReversedSpan{}}, "sample span is reversed"},
        {{Error::InvalidPath{}}, "path contains invalid UTF-8 characters"},
        {{Error::Uuid{"x"}}, "UUID parsing failed: x"},
        {{Error::Custom{"invalid version-one header"}}, "invalid version-one header"},
        {{Error::UnknownField{"k", {}}}, "unknown field `k`, there are none"},
        {{Error::UnknownVariant{"v", {"a"}}}, "unknown variant `v`, expected `a`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

}  // namespace
}  // namespace json
