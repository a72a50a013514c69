/*
 * Tests how recording notes are paired with reference notes, and which stored pairings are
 * accepted. Tests of the aligner build an AlignmentInput with input_of, alter one part and compare
 * the matches or the exact error text. The case tables hold a name and a small edit that runs on a
 * fresh valid object, so a failure points at one rule. Several successful results then go through
 * check_saved_alignment, which ties the two halves together: what align_reference produces must
 * also pass as a saved alignment. Messages are compared literally, so rewording one means updating
 * these tables.
 */
#include "pitch/alignment/reference_alignment.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "alignment/reference_alignment_fixtures.hpp"

namespace pitch {
namespace {

using testing::kWholeTones;
using testing::melody;
using testing::observe;

// NaN makes each ordered comparison false, so a range check written as "below 0 or above 1" would
// let it through. The NaN cases below guard against that form.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Both sides get the same rate and length, so frame positions compare directly and a span ending
// at 100001 is out of range on either side. The manual matches and config keep their defaults
// until a test sets them.
AlignmentInput input_of(std::vector<MelodyObservation> recording, std::vector<MelodyObservation> reference) {
    AlignmentInput input;
    input.recording = std::move(recording);
    input.source_frames = 100000;
    input.source_rate = 48000;
    input.reference = std::move(reference);
    input.reference_frames = 100000;
    input.reference_rate = 48000;
    return input;
}

// Unwraps the IDs into plain integers so a test can compare a whole list, order included, with a
// literal.
std::vector<std::uint64_t> ids(const std::vector<NoteId>& list) {
    std::vector<std::uint64_t> out;
    for (NoteId id : list) out.push_back(id.value);
    return out;
}

// Pins the wording of each alternative listed here. The budget text carries the limit held in the
// error, so Budget{100} has to print 100.
TEST(ReferenceAlignment, ErrorTexts) {
    using resample::StretchError;
    const struct {
        AlignmentError error;
        const char* text;
    } cases[] = {
        {{AlignmentError::Stretch{StretchError::of(StretchError::Kind::Capacity)}},
         "stretch result exceeds memory or integer position limits"},
        {AlignmentError::invalid("x"), "invalid reference alignment: x"},
        {{AlignmentError::Budget{100}}, "reference alignment exceeds the 100-cell DTW budget"},
        {{AlignmentError::Allocation{}}, "cannot allocate the bounded reference alignment lattice"},
        {{AlignmentError::BandTooNarrow{}}, "DTW band is too narrow for this note sequence and anchors"},
        {{AlignmentError::OutsideRegion{}},
         "alignment no longer describes the observations outside the requested region"},
        {{AlignmentError::Cancelled{}}, "reference alignment cancelled"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);

    // A saved alignment reports a bare enum value, turned into text by the free function
    // message(). The Config text is the same sentence that validate_alignment_config yields, as
    // ConfigLimits checks below.
    const struct {
        SavedAlignmentFault fault;
        const char* text;
    } faults[] = {
        {SavedAlignmentFault::Config,
         "invalid reference alignment: strength or confidence outside 0..=1, or invalid DTW limits"},
        {SavedAlignmentFault::Recording, "invalid recording observation in saved alignment"},
        {SavedAlignmentFault::Reference, "invalid reference observation in saved alignment"},
        {SavedAlignmentFault::Evidence, "inconsistent match evidence in saved alignment"},
        {SavedAlignmentFault::UnmatchedReference, "invalid unmatched note in saved alignment"},
    };
    for (const auto& c : faults) EXPECT_EQ(message(c.fault), c.text);
}

// Accepted ranges are closed: strengths and confidence 0 to 1, band_notes 1 to 512, max_cells 1 to
// 16000000. The valid rows sit on the limits and the integer rows that fail lie one step outside,
// so an off-by-one in a comparison shows up.
TEST(ReferenceAlignment, ConfigLimits) {
    const struct Case {
        const char* name;
        std::function<void(AlignmentConfig&)> change;
        bool valid;
    } cases[] = {
        {"default", [](AlignmentConfig&) {}, true},
        {"bounds",
         [](AlignmentConfig& c) {
             // Mixes lower and upper limits in one config, since a value on its limit must pass
             // whatever the other fields hold.
             c.pitch_strength = 0.0f;
             c.timing_strength = 1.0f;
             c.minimum_confidence = 0.0f;
             c.band_notes = 512;
             c.max_cells = 16000000;
         },
         true},
        {"lower bounds",
         [](AlignmentConfig& c) {
             c.band_notes = 1;
             c.max_cells = 1;
         },
         true},
        {"pitch strength above 1", [](AlignmentConfig& c) { c.pitch_strength = 1.01f; }, false},
        {"timing strength negative", [](AlignmentConfig& c) { c.timing_strength = -0.01f; }, false},
        {"minimum confidence NaN", [](AlignmentConfig& c) { c.minimum_confidence = kNaN; }, false},
        {"band 0", [](AlignmentConfig& c) { c.band_notes = 0; }, false},
        {"band 513", [](AlignmentConfig& c) { c.band_notes = 513; }, false},
        {"cells 0", [](AlignmentConfig& c) { c.max_cells = 0; }, false},
        {"cells above limit", [](AlignmentConfig& c) { c.max_cells = 16000001; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlignmentConfig config;
        c.change(config);
        const auto result = validate_alignment_config(config);
        EXPECT_EQ(result.has_value(), c.valid);
        if (!result) {
            EXPECT_EQ(result.error().message(),
                      "invalid reference alignment: strength or confidence outside 0..=1, or invalid DTW limits");
            // Both note lists are empty, so the config is the only thing that can be rejected. The
            // aligner therefore has to check it even when there is nothing to align, and return
            // the same error as the validator.
            const auto aligned = align_reference(
                [&] {
                    AlignmentInput input = input_of({}, {});
                    input.config = config;
                    return input;
                }(),
                concurrency::new_cancel_token());
            EXPECT_EQ(aligned.error(), result.error());
        }
    }
}

// Identical pitches and timing are the ideal case: each note pairs with its counterpart at a
// confidence of exactly 1, with no octave shift and nothing left over.
TEST(ReferenceAlignment, EqualListsMatchFully) {
    const auto notes = melody(1, kWholeTones, 1000, 4000, 500);
    const auto reference = melody(11, kWholeTones, 1000, 4000, 500);
    const auto aligned = align_reference(input_of(notes, reference), concurrency::new_cancel_token());
    ASSERT_TRUE(aligned) << aligned.error().message();
    // Stops the test on a wrong count, because the loop below indexes the matches by position.
    ASSERT_EQ(aligned->matches.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const ReferenceMatch& m = aligned->matches[k];
        // The match holds the full observation, not just its ID, so span, pitch and confidence are
        // compared as well.
        EXPECT_EQ(m.recording, notes[k]);
        EXPECT_EQ(m.reference, reference[k]);
        EXPECT_EQ(m.status, MatchStatus::Matched);
        EXPECT_EQ(m.confidence, 1.0f);
        EXPECT_EQ(m.octave_shift, std::int16_t{0});
    }
    EXPECT_TRUE(aligned->unmatched_reference_ids.empty());
    EXPECT_EQ(aligned->source_rate, 48000u);
    EXPECT_TRUE(check_saved_alignment(*aligned));
}

// The shift is log2(recording / reference) rounded to the nearest octave. 330 / 220 = 1.5 gives
// 0.585 and rounds to 1, while 308 / 220 = 1.4 gives 0.485 and rounds to 0. The switch lies at a
// ratio of about 1.414, and a recording below its reference gives a negative shift: 110 / 880 is
// three octaves down, so -3.
TEST(ReferenceAlignment, OctaveShift) {
    const struct {
        float recording, reference;
        std::int16_t shift;
    } cases[] = {
        {440, 220, 1}, {220, 440, -1}, {660, 220, 2}, {300, 220, 0}, {330, 220, 1}, {308, 220, 0}, {110, 880, -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recording);
        EXPECT_EQ(octave_shift_between(c.recording, c.reference), c.shift);
    }

    // A recording an octave above its reference: every pair carries shift 1.
    auto up = melody(1, kWholeTones, 0, 4000, 500);
    // Doubling the frequency raises each note by exactly one octave. The pairs must still count as
    // Matched, so an octave difference alone does not make a match fail.
    for (MelodyObservation& n : up) n.pitch *= 2.0f;
    const auto aligned =
        align_reference(input_of(up, melody(11, kWholeTones, 0, 4000, 500)), concurrency::new_cancel_token());
    ASSERT_TRUE(aligned);
    for (const ReferenceMatch& m : aligned->matches) {
        EXPECT_EQ(m.status, MatchStatus::Matched);
        EXPECT_EQ(m.octave_shift, std::int16_t{1});
    }
}

TEST(ReferenceAlignment, ObservationRules) {
    // The rows share this one text, pitch faults included, so the message cannot tell which rule
    // fired. The trace name does that.
    const char* text =
        "invalid reference alignment: notes require unique IDs, confidence in 0..=1 and disjoint ordered spans";
    // Each edit breaks one note in an otherwise valid melody. The duplicate ID is placed on notes
    // 0 and 2, which are not neighbours, so comparing adjacent notes alone would miss it. The
    // overlap is a single frame, the smallest one possible.
    const struct Case {
        const char* name;
        std::function<void(std::vector<MelodyObservation>&)> change;
    } cases[] = {
        {"id 0", [](auto& n) { n[1].id = NoteId{0}; }},
        {"duplicate id", [](auto& n) { n[2].id = n[0].id; }},
        {"empty span", [](auto& n) { n[1].span.end = n[1].span.start; }},
        {"reversed span",
         [](auto& n) {
             // The braced value is built from both old ends before it is assigned, so this swaps
             // them without a temporary.
             n[1].span = {n[1].span.end, n[1].span.start};
         }},
        {"overlaps previous", [](auto& n) { n[1].span.start = n[0].span.end - 1; }},
        {"beyond the take", [](auto& n) { n[4].span.end = 100001; }},
        {"confidence above 1", [](auto& n) { n[3].confidence = 1.5f; }},
        {"confidence NaN", [](auto& n) { n[3].confidence = kNaN; }},
        {"pitch 0", [](auto& n) { n[0].pitch = 0.0f; }},
        {"pitch negative", [](auto& n) { n[0].pitch = -220.0f; }},
        {"pitch infinite", [](auto& n) { n[0].pitch = std::numeric_limits<float>::infinity(); }},
        {"pitch NaN", [](auto& n) { n[0].pitch = kNaN; }},
    };
    for (const Case& c : cases) {
        // The rules hold for both lists. The same edits work on either one because input_of gives
        // the two sides equal lengths.
        for (const bool on_reference : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (on_reference ? " (reference)" : " (recording)"));
            AlignmentInput input =
                input_of(melody(1, kWholeTones, 0, 4000, 500), melody(11, kWholeTones, 0, 4000, 500));
            c.change(on_reference ? input.reference : input.recording);
            const auto aligned = align_reference(input, concurrency::new_cancel_token());
            ASSERT_FALSE(aligned);
            EXPECT_EQ(aligned.error().message(), text);
        }
    }
}

TEST(ReferenceAlignment, ManualMatchErrors) {
    // The recording IDs are 1 to 5 and the reference IDs 11 to 15. NoteId{9} is thus in neither
    // list, and NoteId{2} as a target is a recording ID that the reference does not have. A skip
    // followed by a match for the same note still counts as a duplicate. Crossing means that
    // recording order 2, 4 maps to reference order 15, 13.
    const struct Case {
        const char* name;
        std::vector<ManualMatch> manual;
        const char* text;
    } cases[] = {
        {"unknown recording note",
         {{NoteId{9}, NoteId{11}}},
         "manual match names a recording note outside the requested region"},
        {"duplicate",
         {{NoteId{2}, std::nullopt}, {NoteId{2}, NoteId{12}}},
         "duplicate manual match for one recording note"},
        {"unknown reference note", {{NoteId{2}, NoteId{2}}}, "manual match names an unavailable reference note"},
        {"crossing anchors",
         {{NoteId{2}, NoteId{15}}, {NoteId{4}, NoteId{13}}},
         "manual anchors must be unique and follow the melody order"},
        {"shared reference",
         {{NoteId{2}, NoteId{15}}, {NoteId{4}, NoteId{15}}},
         "manual anchors must be unique and follow the melody order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlignmentInput input = input_of(melody(1, kWholeTones, 0, 4000, 500), melody(11, kWholeTones, 0, 4000, 500));
        input.manual = c.manual;
        const auto aligned = align_reference(input, concurrency::new_cancel_token());
        ASSERT_FALSE(aligned);
        // The table leaves out the prefix that AlignmentError::invalid puts before its text, so it
        // is added back here.
        EXPECT_EQ(aligned.error().message(), std::string("invalid reference alignment: ") + c.text);
    }
}

TEST(ReferenceAlignment, ManualSkipFreesItsReferenceNote) {
    // C E E against C E: skipping the first E lets the second take the reference E.
    const auto recording = melody(1, {0, 4, 4}, 0, 1000, 0);
    const auto reference = melody(11, {0, 4}, 0, 1000, 0);
    AlignmentInput input = input_of(recording, reference);
    // A manual match without a reference means the recording note must stay unpaired. It takes
    // part in no pairing, so the reference note remains free for its neighbour.
    input.manual = {{NoteId{2}, std::nullopt}};
    const auto aligned = align_reference(input, concurrency::new_cancel_token());
    ASSERT_TRUE(aligned) << aligned.error().message();
    const auto& m = aligned->matches;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].reference, reference[0]);
    EXPECT_EQ(m[1].status, MatchStatus::ManualSkip);
    // These are optionals, so the test is for presence: a stored shift of 0 would fail here just
    // as a shift of 1 would.
    EXPECT_FALSE(m[1].reference || m[1].confidence || m[1].octave_shift);
    EXPECT_EQ(m[2].reference, reference[1]);
    EXPECT_EQ(m[2].status, MatchStatus::Matched);
    EXPECT_TRUE(aligned->unmatched_reference_ids.empty());
    EXPECT_TRUE(check_saved_alignment(*aligned));
}

// An anchor on the very first pair leaves no notes before it to align. The notes after it must
// still pair up one to one.
TEST(ReferenceAlignment, AnchorAtTheStart) {
    const auto recording = melody(1, kWholeTones, 0, 4000, 500);
    auto reference = melody(11, kWholeTones, 0, 4000, 500);
    reference[0].pitch *= 0.5f;  // the anchored pair lies an octave apart
    AlignmentInput input = input_of(recording, reference);
    input.manual = {{NoteId{1}, NoteId{11}}};
    const auto aligned = align_reference(input, concurrency::new_cancel_token());
    ASSERT_TRUE(aligned) << aligned.error().message();
    const ReferenceMatch& anchor = aligned->matches[0];
    EXPECT_EQ(anchor.status, MatchStatus::Manual);
    EXPECT_EQ(anchor.reference, reference[0]);
    // A manual pair has no confidence, since it was given and not scored. The octave shift is
    // still derived from the pitches: halving the reference makes the ratio 2, hence a shift of 1.
    EXPECT_FALSE(anchor.confidence);
    EXPECT_EQ(anchor.octave_shift, std::int16_t{1});
    for (std::size_t k = 1; k < 5; ++k) {
        EXPECT_EQ(aligned->matches[k].reference, reference[k]);
        EXPECT_EQ(aligned->matches[k].status, MatchStatus::Matched);
    }
    EXPECT_TRUE(check_saved_alignment(*aligned));
}

// An empty side is valid input, not an error. Without a reference each recording note still gets
// its own record; without a recording there are no records and the reference notes are listed as
// unmatched.
TEST(ReferenceAlignment, EmptySides) {
    AlignmentInput no_reference = input_of(melody(1, kWholeTones, 0, 4000, 500), {});
    // The skip on note 3 (index 2) must keep its own status and not fall back to Unmatched, even
    // though no reference note exists.
    no_reference.manual = {{NoteId{3}, std::nullopt}};
    const auto a = align_reference(no_reference, concurrency::new_cancel_token());
    ASSERT_TRUE(a);
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(a->matches[k].status, k == 2 ? MatchStatus::ManualSkip : MatchStatus::Unmatched);
        EXPECT_FALSE(a->matches[k].reference);
    }

    const auto b =
        align_reference(input_of({}, melody(11, kWholeTones, 0, 4000, 500)), concurrency::new_cancel_token());
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->matches.empty());
    EXPECT_EQ(ids(b->unmatched_reference_ids), (std::vector<std::uint64_t>{11, 12, 13, 14, 15}));
}

// The limit applies to the sum over the segments between anchors. Each segment needs only 16
// cells, so a check made per segment would accept a limit of 31; the refusal shows that the two
// are added.
TEST(ReferenceAlignment, CellBudgetIsSharedBySegments) {
    // An anchor at the middle note leaves two 3 x 3 segments of 4 x 4 = 16 cells each.
    const std::vector<double> tune{0, 2, 4, 6, 8, 10, 12};
    AlignmentInput input = input_of(melody(1, tune, 0, 1000, 100), melody(11, tune, 0, 1000, 100));
    input.manual = {{NoteId{4}, NoteId{14}}};
    input.config.max_cells = 32;
    EXPECT_TRUE(align_reference(input, concurrency::new_cancel_token()));
    input.config.max_cells = 31;
    const auto refused = align_reference(input, concurrency::new_cancel_token());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "reference alignment exceeds the 31-cell DTW budget");

    // With 100 notes on each side and no anchor there is one segment of 101 rows. Even a single
    // cell per row would exceed a limit of 100, so the refusal does not depend on the band width.
    AlignmentInput large = input_of(melody(1, std::vector<double>(100, 0.0), 0, 500, 0),
                                    melody(1001, std::vector<double>(100, 0.0), 0, 500, 0));
    large.config.max_cells = 100;
    EXPECT_EQ(align_reference(large, concurrency::new_cancel_token()).error().message(),
              "reference alignment exceeds the 100-cell DTW budget");
}

// The token is cancelled before the call, so the result does not depend on timing. Otherwise valid
// input must then give the Cancelled error and not a finished alignment.
TEST(ReferenceAlignment, Cancelled) {
    const auto token = concurrency::new_cancel_token();
    token.cancel();
    const auto aligned =
        align_reference(input_of(melody(1, kWholeTones, 0, 4000, 500), melody(11, kWholeTones, 0, 4000, 500)), token);
    EXPECT_EQ(aligned.error(), AlignmentError{AlignmentError::Cancelled{}});
}

// A valid alignment of two recording notes, the first matched.
SavedAlignment saved_fixture() {
    // The two sides have different rates and lengths on purpose, so a span checked against the
    // wrong side's length shows up in the cases below.
    SavedAlignment s;
    s.source_rate = 48000;
    s.source_frames = 48000;
    s.reference_rate = 44100;
    s.reference_frames = 44100;
    // The first record is consistent in each field: 440 against 220 gives shift 1, and 0.9 is
    // above the default minimum confidence. The second has neither reference, confidence nor
    // shift, as Unmatched requires. Its span starts at 100, where the first one ends; touching
    // spans are allowed.
    s.matches = {
        {observe(1, 0, 100, 440.0f), observe(11, 0, 100, 220.0f), MatchStatus::Matched, 0.9f, std::int16_t{1}},
        {observe(2, 100, 200, 300.0f), std::nullopt, MatchStatus::Unmatched, std::nullopt, std::nullopt},
    };
    s.unmatched_reference_ids = {NoteId{12}};
    return s;
}

TEST(ReferenceAlignment, SavedAlignmentChecks) {
    using F = SavedAlignmentFault;
    // An empty fault means the edited alignment must pass. The confidence rows turn on the default
    // minimum of 0.55: Matched needs at least that, LowConfidence needs less, so 0.55 itself
    // belongs to Matched alone.
    const struct Case {
        const char* name;
        std::function<void(SavedAlignment&)> change;
        std::optional<F> fault;
    } cases[] = {
        {"fixture", [](SavedAlignment&) {}, std::nullopt},
        {"empty with any rates", [](SavedAlignment& s) { s = SavedAlignment{}; }, std::nullopt},
        {"band 0", [](SavedAlignment& s) { s.config.band_notes = 0; }, F::Config},
        {"band 513", [](SavedAlignment& s) { s.config.band_notes = 513; }, F::Config},
        {"matched at the minimum", [](SavedAlignment& s) { s.matches[0].confidence = 0.55f; }, std::nullopt},
        {"matched below the minimum", [](SavedAlignment& s) { s.matches[0].confidence = 0.54f; }, F::Evidence},
        {"matched at 0", [](SavedAlignment& s) { s.matches[0].confidence = 0.0f; }, F::Evidence},
        {"low confidence below the minimum",
         [](SavedAlignment& s) {
             s.matches[0].status = MatchStatus::LowConfidence;
             s.matches[0].confidence = 0.54f;
         },
         std::nullopt},
        {"low confidence at 0",
         [](SavedAlignment& s) {
             s.matches[0].status = MatchStatus::LowConfidence;
             s.matches[0].confidence = 0.0f;
         },
         std::nullopt},
        {"low confidence at the minimum",
         [](SavedAlignment& s) {
             s.matches[0].status = MatchStatus::LowConfidence;
             s.matches[0].confidence = 0.55f;
         },
         F::Evidence},
        {"matched without confidence", [](SavedAlignment& s) { s.matches[0].confidence.reset(); }, F::Evidence},
        {"manual with confidence", [](SavedAlignment& s) { s.matches[0].status = MatchStatus::Manual; }, F::Evidence},
        {"manual",
         [](SavedAlignment& s) {
             // Switching to Manual is valid only together with clearing the confidence. The row
             // above changes the status alone and must fail.
             s.matches[0].status = MatchStatus::Manual;
             s.matches[0].confidence.reset();
         },
         std::nullopt},
        {"wrong octave shift", [](SavedAlignment& s) { s.matches[0].octave_shift = std::int16_t{0}; }, F::Evidence},
        {"unmatched with a reference",
         [](SavedAlignment& s) {
             // The confidence is cleared too, so what remains at odds with Unmatched is the
             // reference and its octave shift.
             s.matches[0].status = MatchStatus::Unmatched;
             s.matches[0].confidence.reset();
         },
         F::Evidence},
        {"unmatched with an octave shift", [](SavedAlignment& s) { s.matches[1].octave_shift = std::int16_t{0}; },
         F::Evidence},
        {"matched without a reference", [](SavedAlignment& s) { s.matches[1].status = MatchStatus::Matched; },
         F::Evidence},
        {"recording beyond the take", [](SavedAlignment& s) { s.matches[1].recording.span.end = 48001; }, F::Recording},
        {"recording at the take's end", [](SavedAlignment& s) { s.matches[1].recording.span.end = 48000; },
         std::nullopt},
        {"recording overlaps", [](SavedAlignment& s) { s.matches[1].recording.span.start = 99; }, F::Recording},
        {"recording empty",
         [](SavedAlignment& s) {
             // Lies after the first note and inside the take, so being empty is the only thing
             // wrong with it.
             s.matches[1].recording.span = {150, 150};
         },
         F::Recording},
        {"recording id repeats", [](SavedAlignment& s) { s.matches[1].recording.id = NoteId{1}; }, F::Recording},
        {"reference beyond its take", [](SavedAlignment& s) { s.matches[0].reference->span.end = 44101; },
         F::Reference},
        {"reference out of order",
         [](SavedAlignment& s) {
             // Makes the second record a valid manual pair in all but order: equal pitches give
             // shift 0, and it has no confidence. Its reference span ends at 1000, where the first
             // one now starts, so the references run backwards while the recording notes run
             // forwards.
             s.matches[0].reference->span = {1000, 1100};
             s.matches[1].reference = observe(12, 900, 1000, 300.0f);
             s.matches[1].octave_shift = std::int16_t{0};
             s.matches[1].status = MatchStatus::Manual;
             // Note 12 is now paired, so leaving it in this list would be a second fault.
             s.unmatched_reference_ids.clear();
         },
         F::Reference},
        {"unmatched id of a match", [](SavedAlignment& s) { s.unmatched_reference_ids = {NoteId{11}}; },
         F::UnmatchedReference},
        {"unmatched id 0", [](SavedAlignment& s) { s.unmatched_reference_ids = {NoteId{0}}; }, F::UnmatchedReference},
        {"unmatched id repeats",
         [](SavedAlignment& s) {
             s.unmatched_reference_ids = {NoteId{12}, NoteId{12}};
         },
         F::UnmatchedReference},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a new fixture for each row, so edits do not add up from case to case.
        SavedAlignment s = saved_fixture();
        c.change(s);
        const auto checked = check_saved_alignment(s);
        if (c.fault) {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), *c.fault);
        } else {
            EXPECT_TRUE(checked);
        }
    }
}

}  // namespace
}  // namespace pitch
