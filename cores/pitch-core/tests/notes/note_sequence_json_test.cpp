/*
 * Pins down the JSON form of note sequences, segmentation settings and pitch curves by comparing
 * exact output bytes and exact error texts. Most cases start from one compact sample text, replace
 * a fragment of it, then read the result and write it again, so a single string shows either the
 * rewritten JSON or the reader's error. Some tests also go through a parsed value tree, because
 * the same read functions serve both streamed text and trees, and the two differ on repeated keys.
 * Expected texts are spelled out by hand, so a change to key order, number format or message
 * wording shows up here as a failure.
 */
#include "pitch/notes/note_sequence_json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/json_round_trip.hpp"

namespace pitch {
namespace {

using testing::expect_round_trip;
using testing::reread;
using testing::write_text;

// One note with every optional present; the canonical compact text.
constexpr std::string_view kSmall =
    R"({"rate":48000,"source_frames":1000,"notes":[{"id":1,"range":[0,500],"center":440.0,"confidence":0.5,)"
    R"("source_curve":[{"position":0,"pitch":440.0},{"position":256,"pitch":null}],)"
    R"("expression":{"drift_cents":0.0,"modulation_rms_cents":0.0,)"
    R"("vibrato":{"onset":100,"rate_hz":5.5,"depth_cents":48.5},"glide":{"from":430.0,"to":440.0}}}],"next_id":2})";
// This and the glide fragment below must match the sample text byte for byte, since the cases find
// them by plain search. Neither includes the comma in front, so a case that removes the key
// altogether has to add that comma to the searched text.
constexpr std::string_view kSmallVibrato = R"("vibrato":{"onset":100,"rate_hz":5.5,"depth_cents":48.5})";
constexpr std::string_view kSmallGlide = R"("glide":{"from":430.0,"to":440.0})";

// `text` with the first `from` replaced by `to`; a marker when `from` is missing.
std::string with(std::string_view text, std::string_view from, std::string_view to) {
    // Works on a copy, so the shared sample stays unchanged from case to case.
    std::string out(text);
    const auto at = out.find(from);
    // The marker is not JSON, so a fragment that no longer matches the sample makes the case fail
    // visibly instead of testing the unmodified text.
    if (at == std::string::npos) return "fixture text not found: " + std::string(from);
    return out.replace(at, from.size(), to);
}

// Gives the rewritten compact text when the read succeeds and the error message when it fails,
// which lets accepting and refusing tests share one string comparison.
std::string reread_sequence(std::string_view text) { return reread(text, &read_note_sequence, write_note_sequence); }

// Values picked to strain the round trip: 1e-40f lies below the smallest normal float (about
// 1.18e-38), 0.1f has no exact binary form, and one point has no pitch. The first note carries
// both vibrato and glide.
NoteSequence two_notes() {
    NoteSequence s;
    s.rate = 44100;
    s.source_frames = 441000;
    s.notes.push_back(Note{NoteId{2},
                           {1000, 23050},
                           220.0f,
                           0.875f,
                           {{1000, 219.5f}, {1512, std::nullopt}, {2024, 1e-40f}},
                           {-10.9f, 12.25f, Vibrato{4100, 5.68f, 48.5f}, Glide{196.0f, 221.3f}}});
    // The opposite of the first note: an empty source curve and neither optional. It starts at
    // 23050, exactly where the first note ends.
    s.notes.push_back(Note{NoteId{5}, {23050, 40000}, 329.63f, 1.0f, {}, {0.1f, 0.0f, std::nullopt, std::nullopt}});
    // One above the highest id in use, 5; the ids themselves have gaps.
    s.next_id = 6;
    return s;
}

TEST(NoteSequenceJson, WriteReadWriteGivesIdenticalBytes) {
    const NoteSequence s = two_notes();
    expect_round_trip(s, &read_note_sequence, write_note_sequence);

    // Identical bytes alone would not reveal a field that the writer leaves out, since both texts
    // would lack it. Comparing the values read back with the original closes that gap.
    auto back = json::read_text(write_text(json::Style::Compact, s, write_note_sequence), read_note_sequence);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(back->rate, s.rate);
    EXPECT_EQ(back->source_frames, s.source_frames);
    EXPECT_EQ(back->next_id, s.next_id);
    EXPECT_TRUE(notes_equal(back->notes, s.notes));

    // The digest sink sees the compact bytes.
    json::Sha256Sink sink;
    // Hashing the finished text in one append must give the same digest as letting the writer feed
    // the hash directly, so the digest does not depend on how the output is split into pieces.
    sink.append(write_text(json::Style::Compact, s, write_note_sequence));
    auto digest = json::digest_compact([&](json::Writer& w) { write_note_sequence(w, s); });
    ASSERT_TRUE(digest);
    EXPECT_EQ(*digest, sink.finish());
}

TEST(NoteSequenceJson, ReadsEveryAcceptedForm) {
    // Serves as input for the null case and as expected output for both the null and the absent
    // case: a missing optional is written back as an explicit null, not left out.
    const std::string no_options =
        with(with(kSmall, kSmallVibrato, R"("vibrato":null)"), kSmallGlide, R"("glide":null)");
    struct Case {
        const char* name;
        std::string input;
        std::string written;
    };
    // Whatever form comes in, the output is the canonical one: fixed key order, floats with a
    // decimal point, and a null for a point without pitch. In the positional form the order of
    // elements takes the place of keys, so [100,5.5,48.5] reads as onset 100, rate_hz 5.5 and
    // depth_cents 48.5, and the final 2 of the outer array is next_id.
    const Case cases[] = {
        {"canonical", std::string(kSmall), std::string(kSmall)},
        {"any key order, unknown keys skipped at every level, integers as floats, point without pitch",
         R"({"x":[1,{"y":2}],"next_id":2,"notes":[{"expression":{"glide":{"to":440,"from":430,"z":0},)"
         R"("vibrato":{"depth_cents":48.5,"onset":100,"rate_hz":5.5,"z":0},"modulation_rms_cents":0,)"
         R"("drift_cents":0,"z":null},"z":"a","source_curve":[{"pitch":440,"position":0,"z":1},)"
         R"({"position":256,"z":1}],"confidence":0.5,"center":440,"range":[0,500],"id":1}],)"
         R"("source_frames":1000,"rate":48000})",
         std::string(kSmall)},
        {"positional arrays at every level",
         "[48000,1000,[[1,[0,500],440,0.5,[[0,440],[256,null]],[0,0,[100,5.5,48.5],[430,440]]]],2]",
         std::string(kSmall)},
        {"vibrato and glide null", no_options, no_options},
        {"vibrato and glide absent",
         with(with(kSmall, std::string(",") + std::string(kSmallVibrato), ""),
              std::string(",") + std::string(kSmallGlide), ""),
         no_options},
        {"next_id 0 reads; validation refuses it later", with(kSmall, R"("next_id":2)", R"("next_id":0)"),
         with(kSmall, R"("next_id":2)", R"("next_id":0)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reread_sequence(c.input), c.written);
        // The same input again through a value tree; both routes have to agree on each accepted
        // form.
        auto doc = json::parse_value_tree(c.input);
        // A failed ASSERT leaves the whole test, skipping the remaining cases, but it keeps the
        // next line from using a document that was not parsed.
        ASSERT_TRUE(doc);
        auto tree = read_note_sequence(doc->root());
        ASSERT_TRUE(tree) << tree.error().message();
        EXPECT_EQ(write_text(json::Style::Compact, *tree, write_note_sequence), c.written);
    }
}

// Settings saved with fewer fields must stay readable. Fields that are absent take defaults, while
// the writer puts out all eleven, so reading an older object and writing it again fills it up.
TEST(NoteSegmentationJson, ReadsOldAndNewObjects) {
    struct Case {
        const char* name;
        std::string input;
        std::string written;
    };
    // Defaults of the last five settings, ending with the closing brace so that it can be appended
    // to any text holding the first six.
    const std::string later =
        R"("transition_frames":12,"min_run_confidence":0.75,"cut_onset_frames":2,"bridge_gap_frames":2,)"
        R"("release_cents":45.0})";
    // The first three values here are ordinary input; the other eight equal the defaults, which is
    // why the three-setting object below is expected to produce this same text.
    const std::string imported =
        R"({"min_note_frames":3,"change_cents":75.0,"reattack_db":7.0,"min_fragment_frames":8,)"
        R"("onset_back_frames":2,"onset_ahead_frames":6,)" + later;
    // A present value wins over its default even when it is zero: min_fragment_frames 0 stays 0
    // and does not become 8. Arrays may stop early too, so [12,82.5,6.25] fills the first three
    // settings and the other eight come from the defaults.
    const Case cases[] = {
        {"the imported-take settings", imported, imported},
        {"an object of the three first settings takes the later defaults",
         R"({"min_note_frames":3,"change_cents":75,"reattack_db":7})", imported},
        {"an object of the six settings before the run rules",
         R"({"min_note_frames":3,"change_cents":75.0,"reattack_db":7.0,"min_fragment_frames":0,)"
         R"("onset_back_frames":1,"onset_ahead_frames":4})",
         R"({"min_note_frames":3,"change_cents":75.0,"reattack_db":7.0,"min_fragment_frames":0,)"
         R"("onset_back_frames":1,"onset_ahead_frames":4,)" + later},
        {"an array of the three first settings", "[12,82.5,6.25]",
         R"({"min_note_frames":12,"change_cents":82.5,"reattack_db":6.25,"min_fragment_frames":8,)"
         R"("onset_back_frames":2,"onset_ahead_frames":6,)" + later},
        {"every setting, any order, unknown keys skipped",
         R"({"onset_ahead_frames":0,"x":1,"onset_back_frames":0,"min_fragment_frames":0,"reattack_db":9,)"
         R"("release_cents":0,"bridge_gap_frames":0,"cut_onset_frames":0,"min_run_confidence":0,)"
         R"("transition_frames":0,)"
         R"("change_cents":50,"min_note_frames":4})",
         R"({"min_note_frames":4,"change_cents":50.0,"reattack_db":9.0,"min_fragment_frames":0,)"
         R"("onset_back_frames":0,"onset_ahead_frames":0,"transition_frames":0,"min_run_confidence":0.0,)"
         R"("cut_onset_frames":0,"bridge_gap_frames":0,"release_cents":0.0})"},
        {"an object of the nine settings before bridging",
         R"({"min_note_frames":3,"change_cents":75.0,"reattack_db":7.0,"min_fragment_frames":8,)"
         R"("onset_back_frames":2,"onset_ahead_frames":6,"transition_frames":10,"min_run_confidence":0.5,)"
         R"("cut_onset_frames":1})",
         R"({"min_note_frames":3,"change_cents":75.0,"reattack_db":7.0,"min_fragment_frames":8,)"
         R"("onset_back_frames":2,"onset_ahead_frames":6,"transition_frames":10,"min_run_confidence":0.5,)"
         R"("cut_onset_frames":1,"bridge_gap_frames":2,"release_cents":45.0})"},
        {"an array of all eleven", "[3,75,7,8,2,6,10,0.5,1,4,60]",
         R"({"min_note_frames":3,"change_cents":75.0,"reattack_db":7.0,"min_fragment_frames":8,)"
         R"("onset_back_frames":2,"onset_ahead_frames":6,"transition_frames":10,"min_run_confidence":0.5,)"
         R"("cut_onset_frames":1,"bridge_gap_frames":4,"release_cents":60.0})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reread(c.input, &read_note_segmentation, write_note_segmentation), c.written);
    }
    // Defaults do not reach back to the first settings: without min_note_frames the read fails.
    auto doc = json::parse_value_tree(R"({"change_cents":75,"reattack_db":7})");
    ASSERT_TRUE(doc);
    EXPECT_FALSE(read_note_segmentation(doc->root()));
}

TEST(NoteSequenceJson, RefusesBadValuesWithTheirTexts) {
    struct Case {
        const char* name;
        std::string input;
        const char* error;
    };
    // Copied into std::string because the cases below join them to literals with +.
    const std::string vibrato = std::string(kSmallVibrato);
    const std::string glide = std::string(kSmallGlide);
    // Each case spoils one spot of the sample, so the expected error can only come from there. Bad
    // notes are inserted ahead of the good one. The value 1e39 is a valid JSON number but exceeds
    // the largest float, about 3.4e38, so as f32 it is infinite and is refused like zero or a
    // negative pitch.
    const Case cases[] = {
        {"not a record", "5", "invalid type: integer `5`, expected struct NoteSequence"},
        {"sequence array too short", "[48000,1000,[]]",
         "invalid length 3, expected struct NoteSequence with 4 elements"},
        {"next_id missing", with(kSmall, R"(,"next_id":2)", ""), "missing field `next_id`"},
        {"note not a record", with(kSmall, R"("notes":[)", R"("notes":["x",)"),
         "invalid type: string \"x\", expected struct Note"},
        {"note array too short", with(kSmall, R"("notes":[)", R"("notes":[[1,[0,500],440,0.5,[]],)"),
         "invalid length 5, expected struct Note with 6 elements"},
        {"expression array too short",
         with(kSmall, R"({"drift_cents":0.0,"modulation_rms_cents":0.0,)" + vibrato + "," + glide + "}", "[0,0,null]"),
         "invalid length 3, expected struct NoteExpression with 4 elements"},
        {"expression not a record",
         with(kSmall, R"({"drift_cents":0.0,"modulation_rms_cents":0.0,)" + vibrato + "," + glide + "}", "true"),
         "invalid type: boolean `true`, expected struct NoteExpression"},
        {"vibrato not a record", with(kSmall, vibrato, R"("vibrato":5)"),
         "invalid type: integer `5`, expected struct Vibrato"},
        {"vibrato array too short", with(kSmall, vibrato, R"("vibrato":[100,5.5])"),
         "invalid length 2, expected struct Vibrato with 3 elements"},
        {"vibrato onset missing", with(kSmall, R"("onset":100,)", ""), "missing field `onset`"},
        {"glide not a record", with(kSmall, glide, R"("glide":"up")"),
         "invalid type: string \"up\", expected struct Glide"},
        {"glide array too short", with(kSmall, glide, R"("glide":[430])"),
         "invalid length 1, expected struct Glide with 2 elements"},
        {"glide from zero", with(kSmall, R"("from":430.0)", R"("from":0)"), "pitch must be finite and positive"},
        {"id zero", with(kSmall, R"("id":1)", R"("id":0)"), "invalid value: integer `0`, expected a nonzero u64"},
        {"range reversed", with(kSmall, "[0,500]", "[500,0]"), "sample span is reversed"},
        {"range of one value", with(kSmall, "[0,500]", "[0]"), "invalid length 1, expected a sample span [start, end]"},
        {"center zero", with(kSmall, R"("center":440.0)", R"("center":0.0)"), "pitch must be finite and positive"},
        {"center negative", with(kSmall, R"("center":440.0)", R"("center":-440)"), "pitch must be finite and positive"},
        {"center infinite as f32", with(kSmall, R"("center":440.0)", R"("center":1e39)"),
         "pitch must be finite and positive"},
        {"center null", with(kSmall, R"("center":440.0)", R"("center":null)"), "invalid type: null, expected f32"},
        {"confidence a string", with(kSmall, R"("confidence":0.5)", R"("confidence":"high")"),
         "invalid type: string \"high\", expected f32"},
        {"point pitch a string", with(kSmall, R"("pitch":null)", R"("pitch":"x")"),
         "invalid type: string \"x\", expected f32"},
        {"point position missing", with(kSmall, R"("position":256,)", ""), "missing field `position`"},
        {"source curve not a list",
         with(kSmall, R"([{"position":0,"pitch":440.0},{"position":256,"pitch":null}])", "{}"),
         "invalid type: map, expected a sequence"},
        {"rate negative", with(kSmall, R"("rate":48000)", R"("rate":-1)"), "invalid value: integer `-1`, expected u32"},
        {"source_frames with a fraction", with(kSmall, R"("source_frames":1000)", R"("source_frames":1000.0)"),
         "invalid type: floating point `1000.0`, expected u64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole message, so rewording an error in a reader means changing this table
        // as well.
        EXPECT_EQ(reread_sequence(c.input), c.error);
    }
}

TEST(NoteSequenceJson, RepeatedKeyFailsOnTextAndLastWinsOnTree) {
    // The two values differ so that the result tells which one was kept: 48000 gives the sample
    // text back, whereas keeping the first would write a rate of 1.
    const std::string text = with(kSmall, R"("rate":48000)", R"("rate":1,"rate":48000)");
    // The text reader meets both keys in turn and refuses the second; the tree route below reads
    // the same input without error.
    EXPECT_EQ(reread_sequence(text), "duplicate field `rate`");
    auto doc = json::parse_value_tree(text);
    ASSERT_TRUE(doc);
    auto tree = read_note_sequence(doc->root());
    ASSERT_TRUE(tree) << tree.error().message();
    EXPECT_EQ(write_text(json::Style::Compact, *tree, write_note_sequence), kSmall);
}

// JSON has no NaN or infinity, so the writer puts null and reports nothing; the loss only surfaces
// on reading. A null is legal for the pitch of a curve point but not for center or confidence.
TEST(NoteSequenceJson, NonFiniteValuesWriteNullAndFailToReadBack) {
    struct Case {
        const char* name;
        float center;
        float confidence;
        const char* written;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"NaN center", nan, 0.5f, R"("center":null,"confidence":0.5)"},
        {"infinite confidence", 440.0f, inf, R"("center":440.0,"confidence":null)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteSequence s = two_notes();
        // Only the first note changes. Its center and confidence are written next to each other,
        // so one search covers both the spoiled value and its intact neighbour.
        s.notes[0].center = c.center;
        s.notes[0].confidence = c.confidence;
        const std::string text = write_text(json::Style::Compact, s, write_note_sequence);
        EXPECT_NE(text.find(c.written), std::string::npos) << text;
        EXPECT_EQ(reread_sequence(text), "invalid type: null, expected f32");
    }
}

// A curve names its length "frames" where a sequence says "source_frames", while its points take
// the same form as a note's source curve, including null for a point without pitch.
TEST(PitchCurveJson, WritesRateFramesAndPoints) {
    const PitchCurve curve{48000, 1000, {{0, 440.0f}, {256, std::nullopt}}};
    EXPECT_EQ(write_text(json::Style::Compact, curve, write_pitch_curve),
              R"({"rate":48000,"frames":1000,"points":[{"position":0,"pitch":440.0},{"position":256,"pitch":null}]})");
}

}  // namespace
}  // namespace pitch
