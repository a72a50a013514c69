/*
 * Fixes the JSON text of correction parameters, patches, targets, note edits and selection edits,
 * together with the wording of read errors. Tables of cases go through `run_cases`, which reads an
 * input and writes it back, so a row shows either the normal form of accepted text or the refusal.
 * Further tests build values in code, to reach what a table cannot show, such as a NaN target or
 * the exact bytes after a second pass. Reading judges form and only a few values; the ranges of
 * parameters are not checked here.
 */
#include "pitch/correction/correction_json.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/json_round_trip.hpp"

namespace pitch {
namespace {

using testing::expect_round_trip;
using testing::reread;
using testing::write_text;

// The order of the keys matters, because results are compared as text. A full parameter set writes
// all 18 keys, even those at their defaults.
constexpr std::string_view kDefaultParams =
    R"({"center":0.0,"modulation":1.0,"drift":0.0,"shift_semitones":0.0,"fine_cents":0.0,"retune_ms":0.0,)"
    R"("humanize":0.0,"flex_cents":0.0,"vibrato_depth_cents":0.0,"vibrato_rate_hz":0.0,"vibrato_preserve":1.0,)"
    R"("vibrato_onset_ms":0.0,"transition_ms":0.0,"tilt_cents":0.0,"offset_cents":0.0,"scale":1.0,)"
    R"("limit_cents":2400.0,"leveling":0.0})";
// The same 18 keys in the same order, quoted as the unknown-field error lists them.
constexpr std::string_view kParamKeys =
    "`center`, `modulation`, `drift`, `shift_semitones`, `fine_cents`, `retune_ms`, `humanize`, `flex_cents`, "
    "`vibrato_depth_cents`, `vibrato_rate_hz`, `vibrato_preserve`, `vibrato_onset_ms`, `transition_ms`, "
    "`tilt_cents`, `offset_cents`, `scale`, `limit_cents`, `leveling`";
// What an edit holding nothing but id 7 writes. Its `parameters` are a patch, so they come out
// empty instead of as the 18 defaults.
constexpr std::string_view kBareEdit =
    R"({"id":7,"target":null,"parameters":{},"manual_cents":0.0,"gain_db":0.0,"curve":[]})";

// A case reads `input` and writes it back compactly: `expected` is that text
// or the read's error text.
struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

// Callers name T and leave Write to be deduced. Since `reread` returns a string in either case, a
// row that expects an error also fails when the read succeeds.
template <class T, class Write>
void run_cases(std::span<const Case> cases, testing::Reader<T> read, Write write) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reread(c.input, read, write), c.expected);
    }
}

TEST(CorrectionParamsJson, MissingKeysTakeDefaultsAndNullFails) {
    const std::string unknown = "unknown field `x`, expected one of " + std::string(kParamKeys);
    // An absent value takes its default, but an explicit null is refused, not treated as absent.
    // The short array fills `center` and `modulation` by position; its expected text is those two
    // values followed by `kDefaultParams` from `drift` on. Too many values fail, while too few do
    // not.
    const Case cases[] = {
        {"empty object is the default set", "{}", std::string(kDefaultParams)},
        {"empty array is the default set", "[]", std::string(kDefaultParams)},
        {"short array: trailing fields defaulted", "[0.5,2]",
         R"({"center":0.5,"modulation":2.0)" + std::string(kDefaultParams.substr(kDefaultParams.find(R"(,"drift")")))},
        {"null fails", R"({"center":null})", "invalid type: null, expected f32"},
        {"unknown key fails", R"({"x":1})", unknown},
        {"nineteen values fail", "[0,1,0,0,0,0,0,0,0,0,1,0,0,0,0,1,2400,0,0]",
         "invalid length 19, expected struct CorrectionParams with 18 elements"},
        {"not a record", R"("a")", "invalid type: string \"a\", expected struct CorrectionParams"},
    };
    run_cases<CorrectionParams>(cases, &read_correction_params, write_correction_params);
}

TEST(CorrectionParamsJson, DistinctValuesRoundTrip) {
    CorrectionParams params;
    float v = 0.25f;
    // Gives the fields 1.25, 2.25 and so on up to 18.25. Distinct values expose two swapped
    // fields, and quarters are exact in binary, so equality is a fair test. `leveling` ends at
    // 18.25, far beyond what validation accepts, which shows that reading leaves ranges alone.
    for (const CorrectionField& field : kCorrectionFields) params.*field.value = (v += 1.0f);
    expect_round_trip(params, &read_correction_params, write_correction_params);
    auto back =
        json::read_text(write_text(json::Style::Compact, params, write_correction_params), read_correction_params);
    ASSERT_TRUE(back);
    // Compared field by field through the table, so that a mismatch is reported under its key.
    for (const CorrectionField& field : kCorrectionFields) {
        SCOPED_TRACE(field.key);
        EXPECT_EQ((*back).*field.value, params.*field.value);
    }
}

TEST(ParameterPatchJson, OnlySetFieldsAreWritten) {
    // Unset and set to the default are different states: absent and null both stay unset and are
    // not written, while a `modulation` of 1 is. A positional patch has to spell out all 18 places
    // with null for the unset ones, so 17 values fail, unlike the short array of
    // `CorrectionParams`.
    const Case cases[] = {
        {"nothing set", "{}", "{}"},
        {"null is unset", R"({"center":null})", "{}"},
        {"written in table order, a default value still written", R"({"leveling":0.5,"modulation":1,"retune_ms":100})",
         R"({"modulation":1.0,"retune_ms":100.0,"leveling":0.5})"},
        {"positional with nulls",
         "[null,null,null,null,null,100,null,null,null,null,null,null,null,null,null,null,null,null]",
         R"({"retune_ms":100.0})"},
        {"seventeen values fail",
         "[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]",
         "invalid length 17, expected struct ParameterPatch with 18 elements"},
        {"unknown key fails", R"({"retune_ms":1,"x":1})",
         "unknown field `x`, expected one of " + std::string(kParamKeys)},
        {"string value fails", R"({"center":"a"})", "invalid type: string \"a\", expected f32"},
        {"not a record", "5", "invalid type: integer `5`, expected struct ParameterPatch"},
    };
    run_cases<ParameterPatch>(cases, &read_parameter_patch, write_parameter_patch);
}

TEST(TargetJson, VariantsAndTheirRefusals) {
    // `keep` and `bypass` are read as a bare name or as a map holding null, and are written as the
    // bare name; `tune` needs the map with a number. The sign and finiteness check acts on the
    // value as a float: 1e39 exceeds the largest float, about 3.4e38, and becomes infinity,
    // whereas 1e-40 is subnormal but still positive.
    const Case cases[] = {
        {"keep", R"("keep")", R"("keep")"},
        {"keep as a map holding null", R"({"keep":null})", R"("keep")"},
        {"bypass", R"("bypass")", R"("bypass")"},
        {"bypass as a map holding null", R"({"bypass":null})", R"("bypass")"},
        {"tune from an integer", R"({"tune":440})", R"({"tune":440.0})"},
        {"tune subnormal passes", R"({"tune":1e-40})", R"({"tune":1e-40})"},
        {"tune as a bare name", R"("tune")", "invalid type: string \"tune\", expected the data of variant `tune`"},
        {"tune without a number", R"({"tune":null})", "invalid type: null, expected f32"},
        {"tune zero", R"({"tune":0})", "pitch must be finite and positive"},
        {"tune negative", R"({"tune":-220})", "pitch must be finite and positive"},
        {"tune infinite as f32", R"({"tune":1e39})", "pitch must be finite and positive"},
        {"tune a string", R"({"tune":"440"})", "invalid type: string \"440\", expected f32"},
        {"keep with data", R"({"keep":1})", "invalid type: integer `1`, expected null for variant `keep`"},
        {"empty map", "{}", "invalid type: map with 0 keys, expected a map with a single key"},
        {"two keys", R"({"keep":null,"bypass":null})",
         "invalid type: map with 2 keys, expected a map with a single key"},
        {"names are case-sensitive", R"("Keep")", "unknown variant `Keep`, expected one of `keep`, `bypass`, `tune`"},
        {"a number", "5", "invalid type: integer `5`, expected a variant name or a map with a single key"},
    };
    run_cases<Target>(cases, &read_target, write_target);
}

TEST(NoteEditJson, DefaultsFormsAndRefusals) {
    // `target` may be left out under its key, yet its place in an array must be filled: `[7,null]`
    // reads and `[7]` fails, while the places after it may be missing. No target and an explicit
    // `keep` stay distinct when written. Null is accepted for `target` but not for `manual_cents`.
    // Unknown keys are refused in the edit itself and skipped in drawn points, and errors from
    // nested values come through without a path.
    const Case cases[] = {
        {"only the id", R"({"id":7})", std::string(kBareEdit)},
        {"null target", R"({"id":7,"target":null})", std::string(kBareEdit)},
        {"positional with the optional target given", "[7,null]", std::string(kBareEdit)},
        {"keep as a map holding null", R"({"id":7,"target":{"keep":null}})",
         R"({"id":7,"target":"keep","parameters":{},"manual_cents":0.0,"gain_db":0.0,"curve":[]})"},
        {"every field; drawn points skip unknown keys and read positionally",
         R"({"curve":[{"position":10,"offset_cents":12.5,"x":1},[20,-12.5]],"gain_db":-3.5,"manual_cents":-25,)"
         R"("parameters":{"retune_ms":50},"target":{"tune":440},"id":3})",
         R"({"id":3,"target":{"tune":440.0},"parameters":{"retune_ms":50.0},"manual_cents":-25.0,"gain_db":-3.5,)"
         R"("curve":[{"position":10,"offset_cents":12.5},{"position":20,"offset_cents":-12.5}]})"},
        {"id zero", R"({"id":0})", "invalid value: integer `0`, expected a nonzero u64"},
        {"id missing", "{}", "missing field `id`"},
        {"positional without the optional target", "[7]", "invalid length 1, expected struct NoteEdit with 6 elements"},
        {"unknown key", R"({"id":7,"x":1})",
         "unknown field `x`, expected one of `id`, `target`, `parameters`, `manual_cents`, `gain_db`, `curve`"},
        {"not a record", R"("x")", "invalid type: string \"x\", expected struct NoteEdit"},
        {"tune target zero", R"({"id":7,"target":{"tune":0}})", "pitch must be finite and positive"},
        {"manual_cents null", R"({"id":7,"manual_cents":null})", "invalid type: null, expected f32"},
        {"curve not a list", R"({"id":7,"curve":{}})", "invalid type: map, expected a sequence"},
        {"drawn point not a record", R"({"id":7,"curve":[7]})",
         "invalid type: integer `7`, expected struct DrawnPoint"},
        {"drawn point array too short", R"({"id":7,"curve":[[5]]})",
         "invalid length 1, expected struct DrawnPoint with 2 elements"},
        {"drawn point offset missing", R"({"id":7,"curve":[{"position":5}]})", "missing field `offset_cents`"},
    };
    run_cases<NoteEdit>(cases, &read_note_edit, write_note_edit);
}

TEST(NoteEditJson, NonFiniteTuneTargetWritesNullAndIsRefused) {
    NoteEdit edit;
    edit.id = NoteId{7};
    // `Target::tune` takes the value unchecked, so an edit made in code can hold what the reader
    // would refuse.
    edit.target = Target::tune(std::numeric_limits<float>::quiet_NaN());
    const std::string text = write_text(json::Style::Compact, edit, write_note_edit);
    // JSON has no NaN, hence the null. It must stay inside `tune`: a null in place of the whole
    // target would read back as no target, and the loss would go unnoticed.
    EXPECT_NE(text.find(R"("target":{"tune":null})"), std::string::npos) << text;
    EXPECT_EQ(reread(text, &read_note_edit, write_note_edit), "invalid type: null, expected f32");
}

TEST(NoteEditJson, WriteReadWriteGivesIdenticalBytes) {
    NoteEdit edit;
    // The largest u64. A reader that passed ids through a double would alter it, since doubles
    // hold every integer only up to 2^53.
    edit.id = NoteId{18446744073709551615u};
    // Values such as 261.6256 and 0.1 have no exact binary form, so the written digits must be
    // enough to give back the same float.
    edit.target = Target::tune(261.6256f);
    edit.parameters.center = 0.75f;
    edit.parameters.limit_cents = 4800.0f;
    edit.manual_cents = -0.001f;
    edit.gain_db = 12.0f;
    edit.curve = {{100, -4800.0f}, {101, 0.1f}};
    expect_round_trip(edit, &read_note_edit, write_note_edit);
}

TEST(SelectionEditJson, RangeAndPatch) {
    // A range is written as [start, end]. Its reader refuses a reversed span but lets the empty
    // [5,5] through, although `validate_correction_layers` rejects that one later. A selection has
    // no optional part: both `range` and `parameters` must be present in either form.
    const Case cases[] = {
        {"empty range reads", R"({"range":[5,5],"parameters":{}})", R"({"range":[5,5],"parameters":{}})"},
        {"positional", R"([[0,10],{"center":1}])", R"({"range":[0,10],"parameters":{"center":1.0}})"},
        {"reversed range", R"({"range":[6,5],"parameters":{}})", "sample span is reversed"},
        {"range of one value", R"({"range":[5],"parameters":{}})",
         "invalid length 1, expected a sample span [start, end]"},
        {"range of three values", R"({"range":[1,2,3],"parameters":{}})",
         "invalid length 3, expected a sample span [start, end]"},
        {"negative frame", R"({"range":[-1,5],"parameters":{}})", "invalid value: integer `-1`, expected u64"},
        {"parameters missing", R"({"range":[0,10]})", "missing field `parameters`"},
        {"positional too short", "[[0,10]]", "invalid length 1, expected struct SelectionEdit with 2 elements"},
        {"unknown key", R"({"range":[0,10],"parameters":{},"x":1})",
         "unknown field `x`, expected one of `range`, `parameters`"},
        {"not a record", "null", "invalid type: null, expected struct SelectionEdit"},
    };
    run_cases<SelectionEdit>(cases, &read_selection_edit, write_selection_edit);
}

TEST(CorrectionLayersJson, CompactText) {
    // Sets one value per layer to show the difference in form: `global` is a full set and writes
    // every key although nothing in it was touched, while `track` and the selection write only the
    // field that was set.
    CorrectionLayers layers;
    layers.track.retune_ms = 20.0f;
    NoteEdit edit;
    edit.id = NoteId{1};
    edit.target = Target::bypass();
    layers.notes.push_back(edit);
    SelectionEdit selection;
    selection.range = {0, 100};
    selection.parameters.leveling = 1.0f;
    layers.selections.push_back(selection);
    EXPECT_EQ(
        write_text(json::Style::Compact, layers, write_correction_layers),
        R"({"global":)" + std::string(kDefaultParams) + R"(,"track":{"retune_ms":20.0},)" +
            R"("notes":[{"id":1,"target":"bypass","parameters":{},"manual_cents":0.0,"gain_db":0.0,"curve":[]}],)" +
            R"("selections":[{"range":[0,100],"parameters":{"leveling":1.0}}]})");
}

}  // namespace
}  // namespace pitch
