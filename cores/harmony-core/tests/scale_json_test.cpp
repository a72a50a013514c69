/*
 * Pins the JSON form of scales, chord symbols, target rules and target regions: which inputs are
 * accepted, how they are written back, and the exact text of refusals. Tables of cases go through
 * run_cases, which reads from a parsed value tree, while expect_round_trip reads directly from
 * text in both styles. Error texts are compared whole, so adding or reordering an enumerator or a
 * record key also changes the expected strings that list those names.
 */
#include "harmony/scale_json.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "json/json.hpp"

namespace harmony {
namespace {

// A plain function pointer, so the record type T ties together the reader, the record and the
// writer passed to a helper.
template <class T>
using Reader = std::expected<T, json::Error> (*)(json::Value);

template <class T, class Write>
std::string write_text(json::Style style, const T& record, Write write) {
    auto out = json::write_string(style, [&](json::Writer& w) { write(w, record); });
    // A failed write turns into text, so the comparison in the caller fails and shows the reason
    // instead of dereferencing an empty result.
    return out ? *out : "write failed: " + out.error().message();
}

// A case reads `input` from the value tree and writes it back compactly:
// `expected` is that text or the read's error text.
struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

template <class T, class Write>
void run_cases(std::span<const Case> cases, Reader<T> read, Write write) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = json::parse_value_tree(c.input);
        // A fatal assertion returns from this helper, so malformed input in one case also ends the
        // cases after it.
        ASSERT_TRUE(doc) << doc.error().message();
        auto record = read(doc->root());
        // Success and failure both come down to one string. A case expecting an error therefore
        // fails if the read succeeds, because the rewritten record is compared with the error
        // text.
        EXPECT_EQ(record ? write_text(json::Style::Compact, *record, write) : record.error().message(), c.expected);
    }
}

// Pretty and compact text read back writes the same bytes and the same record.
template <class T, class Write>
void expect_round_trip(const T& record, Reader<T> read, Write write) {
    for (const json::Style style : {json::Style::Pretty, json::Style::Compact}) {
        SCOPED_TRACE(style == json::Style::Pretty ? "pretty" : "compact");
        const std::string first = write_text(style, record, write);
        // Reads from text rather than from a value tree, so the two helpers together cover both
        // ways into a reader.
        auto back = json::read_text(first, read);
        ASSERT_TRUE(back) << back.error().message();
        // Compares bytes, which needs no equality operator on T; callers that want to compare
        // fields do so themselves.
        EXPECT_EQ(write_text(style, *back, write), first);
    }
}

// `text` with the first `from` replaced by `to`; a marker when `from` is missing.
std::string with(std::string_view text, std::string_view from, std::string_view to) {
    std::string out(text);
    const auto at = out.find(from);
    // Returning the input unchanged would let a mistyped `from` quietly test the wrong text; the
    // marker makes the case fail and names what was missing.
    if (at == std::string::npos) return "fixture text not found: " + std::string(from);
    return out.replace(at, from.size(), to);
}

// Adjacent raw literals join into a single array of twelve names; the first piece ends in a comma
// for that reason.
constexpr std::string_view kInherit12 =
    R"(["inherit","inherit","inherit","inherit","inherit","inherit","inherit","inherit","inherit","inherit",)"
    R"("inherit","inherit"])";
// The complete default record as it is written: C chromatic, the whole MIDI range, twelve
// inherited rules and a shift of 3.0. It is the expected output for empty input, and cases that
// change one field derive theirs from it using with().
const std::string kDefaultRules = R"({"scale":{"tonic":"C","kind":"chromatic"},"range":[0,127],"notes":)" +
                                  std::string(kInherit12) + R"(,"max_shift_semitones":3.0})";

TEST(ScaleJson, EveryKindRoundTrips) {
    struct KindCase {
        Scale scale;
        const char* text;
    };
    // One row for each kind name. The first twelve rows also move the tonic through all twelve
    // pitch classes, so those names are checked as well. In the custom row, bits 0, 2, 3 and 7 of
    // the mask become the list [0,2,3,7]. A new kind needs a row added by hand.
    const KindCase cases[] = {
        {{Note::C, {ScaleKind::Tag::Chromatic, 0}}, R"({"tonic":"C","kind":"chromatic"})"},
        {{Note::Cs, {ScaleKind::Tag::Major, 0}}, R"({"tonic":"Cs","kind":"major"})"},
        {{Note::D, {ScaleKind::Tag::Minor, 0}}, R"({"tonic":"D","kind":"minor"})"},
        {{Note::Ds, {ScaleKind::Tag::HarmonicMinor, 0}}, R"({"tonic":"Ds","kind":"harmonic-minor"})"},
        {{Note::E, {ScaleKind::Tag::MelodicMinor, 0}}, R"({"tonic":"E","kind":"melodic-minor"})"},
        {{Note::F, {ScaleKind::Tag::Dorian, 0}}, R"({"tonic":"F","kind":"dorian"})"},
        {{Note::Fs, {ScaleKind::Tag::Phrygian, 0}}, R"({"tonic":"Fs","kind":"phrygian"})"},
        {{Note::G, {ScaleKind::Tag::Lydian, 0}}, R"({"tonic":"G","kind":"lydian"})"},
        {{Note::Gs, {ScaleKind::Tag::Mixolydian, 0}}, R"({"tonic":"Gs","kind":"mixolydian"})"},
        {{Note::A, {ScaleKind::Tag::Locrian, 0}}, R"({"tonic":"A","kind":"locrian"})"},
        {{Note::As, {ScaleKind::Tag::MajorPentatonic, 0}}, R"({"tonic":"As","kind":"major-pentatonic"})"},
        {{Note::B, {ScaleKind::Tag::MinorPentatonic, 0}}, R"({"tonic":"B","kind":"minor-pentatonic"})"},
        {{Note::C, {ScaleKind::Tag::Blues, 0}}, R"({"tonic":"C","kind":"blues"})"},
        {{Note::D, {ScaleKind::Tag::Custom, 0b10001101}}, R"({"tonic":"D","kind":{"custom":[0,2,3,7]}})"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(write_text(json::Style::Compact, c.scale, write_scale), c.text);
        auto back = json::read_text(c.text, read_scale);
        ASSERT_TRUE(back) << back.error().message();
        // The direct comparison catches a field that the writer drops, which comparing texts alone
        // would miss.
        EXPECT_EQ(*back, c.scale);
        expect_round_trip(c.scale, &read_scale, write_scale);
    }
}

TEST(ScaleJson, AcceptedFormsAndRefusals) {
    // Accepted inputs are normalised: [7,0,4,0] comes back as [0,4,7], a name given as a map
    // holding null becomes a plain string, and a positional array becomes an object. The custom
    // refusals come from different stages: 300 does not fit u8 and fails as a number, whereas 12
    // is read and then refused by the interval rule, whose text an empty list shares. A bare
    // "custom" fails because that variant needs data.
    const Case cases[] = {
        {"custom list unordered with repeats", R"({"tonic":"C","kind":{"custom":[7,0,4,0]}})",
         R"({"tonic":"C","kind":{"custom":[0,4,7]}})"},
        {"names as maps holding null", R"({"tonic":{"E":null},"kind":{"major":null}})",
         R"({"tonic":"E","kind":"major"})"},
        {"positional", R"(["G","dorian"])", R"({"tonic":"G","kind":"dorian"})"},
        {"empty custom list", R"({"tonic":"C","kind":{"custom":[]}})", "custom intervals must be in 0..=11"},
        {"custom interval 12", R"({"tonic":"C","kind":{"custom":[0,12]}})", "custom intervals must be in 0..=11"},
        {"custom interval beyond u8", R"({"tonic":"C","kind":{"custom":[300]}})",
         "invalid value: integer `300`, expected u8"},
        {"custom as a bare name", R"({"tonic":"C","kind":"custom"})",
         "invalid type: string \"custom\", expected the data of variant `custom`"},
        {"custom not a list", R"({"tonic":"C","kind":{"custom":5}})", "invalid type: integer `5`, expected a sequence"},
        {"sharp written with #", R"({"tonic":"C#","kind":"major"})",
         "unknown variant `C#`, expected one of `C`, `Cs`, `D`, `Ds`, `E`, `F`, `Fs`, `G`, `Gs`, `A`, `As`, `B`"},
        {"kind names are lower case", R"({"tonic":"C","kind":"Major"})",
         "unknown variant `Major`, expected one of `chromatic`, `major`, `minor`, `harmonic-minor`, "
         "`melodic-minor`, `dorian`, `phrygian`, `lydian`, `mixolydian`, `locrian`, `major-pentatonic`, "
         "`minor-pentatonic`, `blues`, `custom`"},
        {"kind missing", R"({"tonic":"C"})", "missing field `kind`"},
        {"unknown key", R"({"tonic":"C","kind":"major","mode":1})",
         "unknown field `mode`, expected one of `tonic`, `kind`"},
        {"positional too short", R"(["C"])", "invalid length 1, expected struct Scale with 2 elements"},
        {"not a record", "5", "invalid type: integer `5`, expected struct Scale"},
    };
    run_cases<Scale>(cases, &read_scale, write_scale);
}

TEST(ChordSymbolJson, FormsAndRefusals) {
    // The record is stored data, not a parsed chord: the name "not a chord" is kept, and empty
    // intervals are accepted. The two interval refusals differ in origin, since 128 does not fit
    // i8, while -3 does and is refused by the sign check. Leaving out the bass is allowed in
    // object form, but the positional form needs all five elements, with null for no bass.
    const Case cases[] = {
        {"slash chord", R"({"name":"C7/E","root":"C","quality":"Dominant7","intervals":[0,4,7,10],"bass":"E"})",
         R"({"name":"C7/E","root":"C","quality":"Dominant7","intervals":[0,4,7,10],"bass":"E"})"},
        {"bass absent, unknown key skipped, name kept unparsed",
         R"({"name":"not a chord","root":"A","quality":"Minor","intervals":[],"x":1})",
         R"({"name":"not a chord","root":"A","quality":"Minor","intervals":[],"bass":null})"},
        {"bass null, positional", R"(["Fsus4","F","Sus4",[0,5,7],null])",
         R"({"name":"Fsus4","root":"F","quality":"Sus4","intervals":[0,5,7],"bass":null})"},
        {"quality names are exact", R"({"name":"C","root":"C","quality":"major","intervals":[0]})",
         "unknown variant `major`, expected one of `Major`, `Minor`, `Dominant7`, `Major7`, `Minor7`, "
         "`MinorMajor7`, `HalfDiminished`, `Diminished7`, `Diminished`, `Augmented`, `Sus2`, `Sus4`, "
         "`Dominant7Sus4`, `Add9`, `Six`, `MinorSix`, `Nine`, `Major9`, `Minor9`, `Eleven`, `Thirteen`"},
        {"interval beyond i8", R"({"name":"C","root":"C","quality":"Major","intervals":[128]})",
         "invalid value: integer `128`, expected i8"},
        {"negative interval", R"({"name":"C","root":"C","quality":"Major","intervals":[-3]})",
         "invalid value: integer `-3`, expected an interval in 0..=127"},
        {"positional without bass", R"(["C","C","Major",[0,4,7]])",
         "invalid length 4, expected struct ChordSymbol with 5 elements"},
        {"root missing", R"({"name":"C","quality":"Major","intervals":[0]})", "missing field `root`"},
        {"not a record", "null", "invalid type: null, expected struct ChordSymbol"},
    };
    run_cases<ChordSymbol>(cases, &read_chord_symbol, write_chord_symbol);
}

TEST(TargetRulesJson, DefaultsFormsAndRefusals) {
    // Replaces the first name alone, giving one "bypass" followed by eleven "inherit".
    const std::string twelve_rules = with(kInherit12, "inherit", "bypass");
    // Removes one name together with its comma, leaving eleven.
    const std::string eleven = with(kInherit12, R"("inherit",)", "");
    // Puts an extra name after the opening bracket, making thirteen.
    const std::string thirteen = with(kInherit12, "[", R"(["allow",)");
    // Since all keys have defaults, an empty array is as valid as an empty object, unlike for the
    // records with required fields. The range [128,0] breaks two rules, and the case fixes which
    // one is reported: the note limit, checked before the order. [60,60] shows that equal bounds
    // count as ordered. A default stands in for a missing key, not for null, so a null shift is
    // refused.
    const Case cases[] = {
        {"empty object takes every default", "{}", kDefaultRules},
        {"empty array takes every default", "[]", kDefaultRules},
        {"every key",
         R"({"scale":{"tonic":"A","kind":"minor"},"range":[48,72],"notes":)" + twelve_rules +
             R"(,"max_shift_semitones":1.5})",
         R"({"scale":{"tonic":"A","kind":"minor"},"range":[48,72],"notes":)" + twelve_rules +
             R"(,"max_shift_semitones":1.5})"},
        {"single-note range", R"({"range":[60,60]})", with(kDefaultRules, "[0,127]", "[60,60]")},
        {"range unordered", R"({"range":[61,60]})", "pitch range must be ordered"},
        {"range above 127", R"({"range":[0,128]})", "MIDI note must be in 0..=127"},
        {"range above 127 checked before order", R"({"range":[128,0]})", "MIDI note must be in 0..=127"},
        {"range beyond u8", R"({"range":[0,300]})", "invalid value: integer `300`, expected u8"},
        {"range of one note", R"({"range":[60]})", "invalid length 1, expected a MIDI note range [low, high]"},
        {"range not a list", R"({"range":60})", "invalid type: integer `60`, expected a MIDI note range [low, high]"},
        {"eleven rules", R"({"notes":)" + eleven + "}", "invalid length 11, expected 12 note rules"},
        {"thirteen rules", R"({"notes":)" + thirteen + "}", "invalid length 13, expected 12 note rules"},
        {"rule names are exact", R"({"notes":)" + with(kInherit12, "inherit", "Allow") + "}",
         "unknown variant `Allow`, expected one of `inherit`, `allow`, `forbid`, `bypass`"},
        {"max shift null", R"({"max_shift_semitones":null})", "invalid type: null, expected f64"},
        {"unknown key", R"({"x":1})",
         "unknown field `x`, expected one of `scale`, `range`, `notes`, `max_shift_semitones`"},
        {"not a record", R"("rules")", "invalid type: string \"rules\", expected struct TargetRules"},
    };
    run_cases<TargetRules>(cases, &read_target_rules, write_target_rules);
}

TEST(TargetRegionJson, FormsAndRefusals) {
    // Reading accepts a start of 100 with an end of 50, as the bounds are judged later by
    // assign_scale_targets. The rules key must be present, yet {} is enough and is written back
    // with the defaults filled in. An empty array is refused here because the fields are required.
    // An error from inside the rules surfaces with its own text and no mention of the enclosing
    // region.
    const Case cases[] = {
        {"bounds are not compared", R"({"start":100,"end":50,"rules":{}})",
         R"({"start":100,"end":50,"rules":)" + kDefaultRules + "}"},
        {"positional", R"([0,48000,{"range":[60,72]}])",
         R"({"start":0,"end":48000,"rules":)" + with(kDefaultRules, "[0,127]", "[60,72]") + "}"},
        {"rules missing", R"({"start":0,"end":10})", "missing field `rules`"},
        {"rules fail inside", R"({"start":0,"end":10,"rules":{"range":[5,4]}})", "pitch range must be ordered"},
        {"positional too short", "[0,10]", "invalid length 2, expected struct TargetRegion with 3 elements"},
        {"unknown key", R"({"start":0,"end":10,"rules":{},"x":1})",
         "unknown field `x`, expected one of `start`, `end`, `rules`"},
        {"negative start", R"({"start":-1,"end":10,"rules":{}})", "invalid value: integer `-1`, expected u64"},
        {"not a record", "[]", "invalid length 0, expected struct TargetRegion with 3 elements"},
        {"not a record or list", "true", "invalid type: boolean `true`, expected struct TargetRegion"},
    };
    run_cases<TargetRegion>(cases, &read_target_region, write_target_region);
}

TEST(TargetRegionJson, WriteReadWriteGivesIdenticalBytes) {
    TargetRegion region;
    region.start = 44100;
    // The largest u64. A double cannot hold it exactly, so a detour through floating point would
    // change the bytes.
    region.end = 18446744073709551615u;
    // Bits 0, 2, 4, 7, 9 and 11 are set, so the scale is stored as the list [0,2,4,7,9,11].
    region.rules.scale = {Note::Fs, {ScaleKind::Tag::Custom, 0b101010010101}};
    region.rules.range = {21, 108};
    // All four rules appear in an irregular order, so a shifted or reversed list would show.
    region.rules.notes = {NoteRule::Allow,  NoteRule::Forbid,  NoteRule::Bypass, NoteRule::Inherit,
                          NoteRule::Allow,  NoteRule::Inherit, NoteRule::Forbid, NoteRule::Inherit,
                          NoteRule::Bypass, NoteRule::Inherit, NoteRule::Allow,  NoteRule::Inherit};
    // 0.1 has no exact binary form, so the written text must carry enough digits to read back as
    // the same double.
    region.rules.max_shift_semitones = 0.1;
    expect_round_trip(region, &read_target_region, write_target_region);
    auto back = json::read_text(write_text(json::Style::Compact, region, write_target_region), read_target_region);
    ASSERT_TRUE(back) << back.error().message();
    // Equal bytes alone would not reveal a value that is lost in the first write and stays lost in
    // the second, so these fields are compared with the original.
    EXPECT_EQ(back->rules.scale, region.rules.scale);
    EXPECT_EQ(back->rules.notes, region.rules.notes);
    EXPECT_EQ(back->rules.max_shift_semitones, 0.1);
}

}  // namespace
}  // namespace harmony
