/*
 * Checks how alignment configs, manual matches, observations, matches and whole saved alignments
 * are read from and written to JSON. The `reread_*` helpers run a text through a reader and its
 * writer and return either the written record or the reader's error message, so accepted and
 * refused input can be checked in the same kind of table. The smaller records are checked for
 * shape and single values, while a saved alignment must also have its config in range and its
 * parts in agreement. Many cases are edits that `with` makes to a valid text.
 */
#include "pitch/alignment/reference_alignment_json.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/json_round_trip.hpp"
#include "alignment/reference_alignment_fixtures.hpp"

namespace pitch {
namespace {

using testing::expect_round_trip;
using testing::melody;
using testing::reread;
using testing::write_text;

// Must match the writer's output for a default config byte for byte, key order and number form
// included, because results are compared as text.
constexpr std::string_view kDefaultConfig =
    R"({"mode":"pitch-only","octaves":"preserve-recording","pitch_strength":1.0,"timing_strength":1.0,)"
    R"("minimum_confidence":0.55,"band_notes":48,"max_cells":4000000})";

// Two recording notes, the first matched an octave above its reference.
constexpr std::string_view kSaved =
    R"({"source_rate":48000,"source_frames":48000,"reference_rate":44100,"reference_frames":44100,)"
    R"("config":{"mode":"pitch-and-duration","octaves":"exact-reference","pitch_strength":0.5,)"
    R"("timing_strength":0.25,"minimum_confidence":0.55,"band_notes":48,"max_cells":4000000},)"
    R"("matches":[{"recording":{"id":1,"span":[0,100],"pitch":440.0,"confidence":1.0},)"
    R"("reference":{"id":11,"span":[0,100],"pitch":220.0,"confidence":0.5},"status":"matched",)"
    R"("confidence":0.9,"octave_shift":1},)"
    R"({"recording":{"id":2,"span":[100,200],"pitch":300.0,"confidence":0.75},"reference":null,)"
    R"("status":"unmatched","confidence":null,"octave_shift":null}],"unmatched_reference_ids":[12]})";

// `text` with the first `from` replaced by `to`; a marker when `from` is missing.
std::string with(std::string_view text, std::string_view from, std::string_view to) {
    // Only the first occurrence changes, so `from` has to be unique or come first. In `kSaved`,
    // `"confidence":0.9` picks the score of the match, past the 1.0 and 0.5 of its two notes.
    std::string out(text);
    const auto at = out.find(from);
    // The marker is not JSON, so an edit that no longer fits its fixture fails the test instead of
    // passing on unedited text.
    if (at == std::string::npos) return "fixture text not found: " + std::string(from);
    return out.replace(at, from.size(), to);
}

// These wrappers fix the reader and writer for one kind of record and share one signature, which
// lets the case tables hold them as plain function pointers.
std::string reread_config(std::string_view text) {
    return reread(text, &read_alignment_config, write_alignment_config);
}
std::string reread_manual(std::string_view text) { return reread(text, &read_manual_match, write_manual_match); }
std::string reread_match(std::string_view text) { return reread(text, &read_reference_match, write_reference_match); }
std::string reread_observation(std::string_view text) {
    return reread(text, &read_melody_observation, write_melody_observation);
}
std::string reread_saved(std::string_view text) { return reread(text, &read_saved_alignment, write_saved_alignment); }

TEST(ReferenceAlignmentJson, AlignmentRoundTrips) {
    // The text must come back unchanged, which pins the key order and the explicit nulls. In it,
    // 440 Hz against 220 Hz is one octave up, hence `octave_shift` 1, and reference 11 is taken by
    // the match, so only 12 is listed as unmatched.
    EXPECT_EQ(reread_saved(kSaved), kSaved);

    // A computed alignment with a manual anchor and a skip.
    AlignmentInput input;
    // The last of the six notes ends at 1000 + 5 * 2300 + 2000 = 14500, within the 48000 source
    // frames. The take lengths must cover the melodies, because the reader refuses a span that
    // runs past them.
    input.recording = melody(1, {0, 4, 7, 12, 7, 4}, 1000, 2000, 300);
    input.source_frames = 48000;
    input.source_rate = 48000;
    input.reference = melody(21, {0, 4, 7, 12, 7}, 0, 2100, 200, 0.8f);
    input.reference_frames = 44100;
    input.reference_rate = 44100;
    // Ids start at 1 in the recording and 21 in the reference, so 2 and 22 are the second note of
    // each, both 4 semitones up. An entry without a reference skips its note on purpose, which
    // gives `ManualSkip` and not `Unmatched`.
    input.manual = {{NoteId{2}, NoteId{22}}, {NoteId{6}, std::nullopt}};
    input.config.minimum_confidence = 0.3f;
    const auto aligned = align_reference(input, concurrency::new_cancel_token());
    ASSERT_TRUE(aligned) << aligned.error().message();
    // There is one match per recording note, skipped ones included, so id 2 sits at index 1 and id
    // 6 at index 5.
    ASSERT_EQ(aligned->matches.size(), 6u);
    EXPECT_EQ(aligned->matches[1].status, MatchStatus::Manual);
    EXPECT_EQ(aligned->matches[5].status, MatchStatus::ManualSkip);
    EXPECT_EQ(aligned->matches[2].status, MatchStatus::Matched);
    expect_round_trip(*aligned, &read_saved_alignment, write_saved_alignment);
    // Comparing values rather than text shows that the floats survive the trip through their
    // printed form.
    auto back = json::read_text(write_text(json::Style::Pretty, *aligned, write_saved_alignment), read_saved_alignment);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, *aligned);

    expect_round_trip(ManualMatch{NoteId{3}, NoteId{7}}, &read_manual_match, write_manual_match);
}

TEST(ReferenceAlignmentJson, AcceptedForms) {
    // What may be left out depends on the record. A config fills in missing keys, and its array
    // may stop early: three elements set the mode, the octaves and the pitch strength. A match may
    // lack its reference, confidence and octave shift, which come back as explicit nulls. The
    // observation case sits at the limits: the empty span `[5,5]` is allowed here, though a saved
    // alignment refuses one, and 1e-40, below the normal range of a 32-bit float, still counts as
    // positive.
    const struct Case {
        const char* name;
        std::string text;
        std::string written;
        std::string (*reread)(std::string_view);
    } cases[] = {
        {"empty config takes every default", "{}", std::string(kDefaultConfig), reread_config},
        {"config keys in any order, others defaulted", R"({"band_notes":3,"mode":"pitch-and-duration"})",
         with(with(kDefaultConfig, R"("band_notes":48)", R"("band_notes":3)"), "pitch-only", "pitch-and-duration"),
         reread_config},
        {"config as a short array", R"(["pitch-and-duration","exact-reference",0.5])",
         with(with(with(kDefaultConfig, "pitch-only", "pitch-and-duration"), "preserve-recording", "exact-reference"),
              R"("pitch_strength":1.0)", R"("pitch_strength":0.5)"),
         reread_config},
        // The config reader checks kinds only; ranges are the saved alignment's check.
        {"config with band 0", R"({"band_notes":0})", with(kDefaultConfig, R"("band_notes":48)", R"("band_notes":0)"),
         reread_config},
        {"manual without reference", R"({"source_id":5})", R"({"source_id":5,"reference_id":null})", reread_manual},
        {"manual as an array", "[5,9]", R"({"source_id":5,"reference_id":9})", reread_manual},
        {"match skips unknown keys and takes absent optionals",
         R"({"status":"unmatched","note":"x","recording":{"id":2,"span":[5,9],"pitch":300.5,"confidence":0.5}})",
         R"({"recording":{"id":2,"span":[5,9],"pitch":300.5,"confidence":0.5},"reference":null,)"
         R"("status":"unmatched","confidence":null,"octave_shift":null})",
         reread_match},
        {"observation as an array", "[7,[5,5],1e-40,0]", R"({"id":7,"span":[5,5],"pitch":1e-40,"confidence":0.0})",
         reread_observation},
        {"empty saved alignment with any lengths",
         R"({"source_rate":1,"source_frames":0,"reference_rate":1,"reference_frames":0,"config":{},"matches":[],)"
         R"("unmatched_reference_ids":[]})",
         R"({"source_rate":1,"source_frames":0,"reference_rate":1,"reference_frames":0,"config":)" +
             std::string(kDefaultConfig) + R"(,"matches":[],"unmatched_reference_ids":[]})",
         reread_saved},
        {"low confidence below the minimum",
         with(with(kSaved, R"("status":"matched")", R"("status":"low-confidence")"), R"("confidence":0.9)",
              R"("confidence":0.54)"),
         with(with(kSaved, R"("status":"matched")", R"("status":"low-confidence")"), R"("confidence":0.9)",
              R"("confidence":0.54)"),
         reread_saved},
    };
    // `written` differs from `text` where the writer normalises: keys take a fixed order, arrays
    // become objects, unknown match keys vanish and 0 becomes 0.0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.reread(c.text), c.written);
    }

    // A non-finite confidence goes out as null and reads back as none.
    ReferenceMatch match{melody(1, {0}, 0, 10, 0)[0], std::nullopt, MatchStatus::Unmatched,
                         std::numeric_limits<float>::quiet_NaN(), std::nullopt};
    // JSON has no NaN, so null keeps the output valid and gives the same text as a match without a
    // confidence.
    EXPECT_EQ(write_text(json::Style::Compact, match, write_reference_match),
              R"({"recording":{"id":1,"span":[0,10],"pitch":440.0,"confidence":1.0},"reference":null,)"
              R"("status":"unmatched","confidence":null,"octave_shift":null})");
}

// The saved-alignment cases each break one rule of `kSaved`. Its second recording span starts at
// 100, where the first ends; touching is accepted, but a start at 99 overlaps. A confidence of
// 0.54 contradicts "matched" under a minimum of 0.55, while the same number with "low-confidence"
// is accepted above. An octave shift of 0 is still a value, and an unmatched note must have none.
// Id 11 already belongs to a match, so it can't be listed as unmatched too.
TEST(ReferenceAlignmentJson, RefusedForms) {
    const std::string observation = R"({"id":2,"span":[5,9],"pitch":300.5,"confidence":0.5})";
    // Apart from the config, the array forms here must be complete: a match array of 3 elements is
    // refused, although the object form may omit the same optional fields. The number cases test
    // the target type: 1e39 is beyond the largest 32-bit float, about 3.4e38, so it is refused as
    // not finite, and 40000 is beyond the 16-bit limit of 32767.
    const struct Case {
        const char* name;
        std::string text;
        std::string error;
        std::string (*reread)(std::string_view);
    } cases[] = {
        {"unknown config key", R"({"bands":3})", "unknown field `bands`", reread_config},
        {"unknown mode", R"({"mode":"timing-only"})",
         "unknown variant `timing-only`, expected one of `pitch-only`, `pitch-and-duration`", reread_config},
        {"unknown octave policy", R"({"octaves":"nearest"})",
         "unknown variant `nearest`, expected one of `preserve-recording`, `exact-reference`", reread_config},
        {"config of the wrong type", "3", "struct AlignmentConfig", reread_config},
        {"unknown manual key", R"({"source_id":5,"x":1})", "unknown field `x`", reread_manual},
        {"manual without source", R"({"reference_id":5})", "missing field `source_id`", reread_manual},
        {"manual array too short", "[5]", "invalid length 1, expected struct ManualMatch with 2 elements",
         reread_manual},
        {"manual of the wrong type", R"("5")", "struct ManualMatch", reread_manual},
        {"unknown observation key", with(observation, R"("id":2)", R"("id":2,"x":0)"), "unknown field `x`",
         reread_observation},
        {"pitch 0", with(observation, "300.5", "0"), "pitch must be finite and positive", reread_observation},
        {"pitch negative", with(observation, "300.5", "-1.5"), "pitch must be finite and positive", reread_observation},
        {"pitch beyond f32", with(observation, "300.5", "1e39"), "pitch must be finite and positive",
         reread_observation},
        {"reversed span", with(observation, "[5,9]", "[9,5]"), "sample span is reversed", reread_observation},
        {"observation array too short", "[2,[5,9],300.5]",
         "invalid length 3, expected struct MelodyObservation with 4 elements", reread_observation},
        {"observation of the wrong type", "null", "struct MelodyObservation", reread_observation},
        {"unknown status", R"({"recording":)" + observation + R"(,"status":"maybe"})",
         "unknown variant `maybe`, expected one of `matched`, `low-confidence`, `unmatched`, `manual`, `manual-skip`",
         reread_match},
        {"octave shift beyond i16", R"({"recording":)" + observation + R"(,"status":"unmatched","octave_shift":40000})",
         "invalid value", reread_match},
        {"match array too short", "[" + observation + R"(,null,"unmatched"])",
         "invalid length 3, expected struct ReferenceMatch with 5 elements", reread_match},
        {"match of the wrong type", "[]", "struct ReferenceMatch", reread_match},
        {"source rate 0", with(kSaved, R"("source_rate":48000)", R"("source_rate":0)"), "invalid value", reread_saved},
        {"reference rate 0", with(kSaved, R"("reference_rate":44100)", R"("reference_rate":0)"), "invalid value",
         reread_saved},
        {"unknown saved key", with(kSaved, R"("reference_frames":44100,)", R"("reference_frames":44100,"x":{},)"),
         "unknown field `x`", reread_saved},
        {"saved alignment array too short", "[48000,48000,44100,44100]",
         "invalid length 4, expected struct SavedAlignment with 7 elements", reread_saved},
        {"saved alignment of the wrong type", "true", "struct SavedAlignment", reread_saved},
        {"band 0 in a saved config", with(kSaved, R"("band_notes":48)", R"("band_notes":0)"),
         "invalid reference alignment: strength or confidence outside 0..=1, or invalid DTW limits", reread_saved},
        {"band 513 in a saved config", with(kSaved, R"("band_notes":48)", R"("band_notes":513)"),
         "invalid reference alignment: strength or confidence outside 0..=1, or invalid DTW limits", reread_saved},
        {"matched below the minimum", with(kSaved, R"("confidence":0.9)", R"("confidence":0.54)"),
         "inconsistent match evidence in saved alignment", reread_saved},
        {"unmatched with an octave shift", with(kSaved, R"("octave_shift":null)", R"("octave_shift":0)"),
         "inconsistent match evidence in saved alignment", reread_saved},
        {"recording beyond the take", with(kSaved, "[100,200]", "[100,48001]"),
         "invalid recording observation in saved alignment", reread_saved},
        {"overlapping recording spans", with(kSaved, "[100,200]", "[99,200]"),
         "invalid recording observation in saved alignment", reread_saved},
        {"empty recording span", with(kSaved, "[100,200]", "[150,150]"),
         "invalid recording observation in saved alignment", reread_saved},
        {"reference beyond its take", with(kSaved, R"("id":11,"span":[0,100])", R"("id":11,"span":[0,44101])"),
         "invalid reference observation in saved alignment", reread_saved},
        {"unmatched id of a match", with(kSaved, "[12]", "[11]"), "invalid unmatched note in saved alignment",
         reread_saved},
        {"unmatched id 0", with(kSaved, "[12]", "[0]"), "invalid unmatched note in saved alignment", reread_saved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string result = c.reread(c.text);
        // `error` may be just a part of the message, so the search allows for other text around
        // it, and a failure prints the whole result.
        EXPECT_NE(result.find(c.error), std::string::npos) << result;
        EXPECT_NE(result.front(), '{') << result;  // a read error, not a written record
    }

    // A missing required key of the saved alignment.
    const std::string without_config =
        R"({"source_rate":1,"source_frames":0,"reference_rate":1,"reference_frames":0,"matches":[],)"
        R"("unmatched_reference_ids":[]})";
    // An empty `config` object takes every default, but the key itself must be present. Here the
    // message is compared whole.
    EXPECT_EQ(reread_saved(without_config), "missing field `config`");
}

}  // namespace
}  // namespace pitch
