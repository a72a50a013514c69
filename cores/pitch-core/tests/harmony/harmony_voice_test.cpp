/*
 * Checks how a harmony voice spec and an analysed lead become a voice plan, from validation and
 * error texts to the finished pitch curve. The voice_notes helper stops after the target notes,
 * while plan runs the whole planner, so a test can look at a single stage or at the combined
 * result. Some tests also pass the notes on to voice_correction_layers to see how targets turn
 * into a global shift or into edits of single notes. Spans are half-open frame ranges, and targets
 * are compared exactly where no rounding is expected. Both helpers open the result directly and
 * suit only inputs that must succeed.
 */
#include "pitch/harmony/harmony_voice.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "harmony/harmony_fixtures.hpp"
#include "harmony/harmony_voice_steps.hpp"
#include "pitch/harmony/harmony_voice_jitter.hpp"

namespace pitch {
namespace {

using harmony::Note;
using harmony::ScaleKind;
using testing::kA4;
using testing::Lead;
using testing::lead_of;
using testing::midi_hz;
using testing::scale_of;
using testing::voice_with;

constexpr std::uint32_t kRate = 1000;
// Shared by the whole file and never cancelled here. A test of cancellation needs its own token,
// or it would stop the other tests too.
const concurrency::CancelToken kToken = concurrency::new_cancel_token();

// Three notes: A3, C4, E4.
Lead three_notes() { return lead_of(kRate, 3000, {{200, 1000, 57}, {1200, 2000, 60}, {2200, 2900, 64}}); }

// Signed distance, positive when the second frequency is higher: from 220 to 440 Hz it gives 1200.
double cents(double from, double to) { return 1200.0 * std::log2(to / from); }

// Runs only the target-note step, which needs no contour, so failures here point at target
// selection and not at curve building.
std::vector<VoiceNote> voice_notes(const VoiceSpec& spec, const Lead& lead) {
    return detail::plan_voice_notes(spec, lead.notes, kA4, kToken).value();
}

// Runs the full planner on notes and contour from the same lead. The two must describe the same
// source, which a matching Lead provides.
VoicePlan plan(const VoiceSpec& spec, const Lead& lead) {
    return plan_harmony_voices(spec, lead.notes, lead.contour, kA4, kToken).value();
}

// The quality stays Major whatever the intervals are. Tests can rely on that because the chord
// tones come from the intervals and the bass: a chord with only interval 0 gets no third from its
// quality.
harmony::ChordSymbol chord(Note root, std::vector<std::uint8_t> intervals, std::optional<Note> bass = {}) {
    return harmony::ChordSymbol{"", root, harmony::ChordQuality::Major, std::move(intervals), bass};
}

// Errors from lower stages keep their own text, while the voice's own invalid case adds the prefix
// "invalid harmony voice: ".
TEST(HarmonyVoiceError, EveryCaseHasItsText) {
    using E = HarmonyVoiceError;
    struct Case {
        E error;
        std::string text;
    };
    // The formant and stretch rows take their expected text from the wrapped error, so they pin
    // that it is passed through, not how it is worded.
    const Case cases[] = {
        {{E::Correction{CorrectionError{CorrectionError::Cancelled{}}}}, "correction cancelled"},
        {E::invalid("a chord must have at least one note"), "invalid harmony voice: a chord must have at least one note"},
        {E::no_eligible_target(NoteId{42}), "harmony note NoteId(42) has no eligible target in range"},
        {E::cancelled(), "harmony cancelled"},
        {{E::Notes{NoteAnalysisError::of(NoteAnalysisError::Kind::Overlap)}}, "vocal notes overlap"},
        {{E::Harmony{{harmony::HarmonyError::Kind::InvalidPitch, "MIDI note must be in 0..=127"}}},
         "invalid pitch: MIDI note must be in 0..=127"},
        {{E::Synthesis{SynthesisError::of(SynthesisError::Kind::Cancelled)}}, "synthesis cancelled"},
        {{E::Formant{fx::FormantError{fx::FormantError::Cancelled{}}}}, fx::FormantError{fx::FormantError::Cancelled{}}.message()},
        {{E::Stretch{resample::StretchError::of(resample::StretchError::Kind::Cancelled)}},
         resample::message(resample::StretchError::of(resample::StretchError::Kind::Cancelled))},
        {{E::Mix{}}, "stem fader must be in 0..=16 and pan in -1..=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Guards the rows whose expectation is computed: if both sides were empty, the comparison
        // below would pass without showing anything.
        EXPECT_FALSE(c.text.empty());
        EXPECT_EQ(c.error.message(), c.text);
    }
}

// Each spec is refused with the text of the first failing check, so the order is part of the
// behaviour: mix, then setting ranges, then the mode, and within a chord the spans before the
// intervals.
TEST(HarmonyVoiceSpec, ChecksInOrderWithTheirTexts) {
    VoiceSettings pan_out;
    pan_out.mix.pan = 1.5f;
    VoiceSettings fine_out;
    fine_out.fine_cents = 101.0f;
    VoiceSettings jitter_out;
    jitter_out.pitch_jitter_cents = -1.0f;
    VoiceSettings formant_nan;
    // Comparisons with NaN are false, so a range check written as "below the minimum or above the
    // maximum" would let it through. This case keeps such a rewrite from passing.
    formant_nan.formant_semitones = std::numeric_limits<float>::quiet_NaN();
    // Starts from the bad pan and adds a bad detune. Paired with a fixed interval of 40 it breaks
    // three rules at once, and only the mix error may appear.
    VoiceSettings both_out = pan_out;
    both_out.fine_cents = 500.0f;
    const std::string ranges = "invalid harmony voice: detune, pitch variation or formant shift outside supported range";
    const std::string spans = "invalid harmony voice: chords and MIDI guide notes need ordered nonoverlapping spans";
    struct Case {
        const char* name;
        VoiceSpec spec;
        std::string expected;  // empty: valid
    };
    // Rows sit on or next to the limits: fixed accepts 24 and refuses -25, diatonic accepts -14
    // and refuses 15. Zero is a valid fixed interval but not a valid diatonic or chord
    // displacement. Spans [0, 100) and [99, 200) share frame 99 and fail, while [0, 100) and [100,
    // 200) only touch and pass.
    const Case cases[] = {
        {"pan 1.5", voice_with({VoiceMode::DoubleTrack{}}, pan_out), "stem fader must be in 0..=16 and pan in -1..=1"},
        {"mix checked first", voice_with({VoiceMode::Fixed{40}}, both_out), "stem fader must be in 0..=16 and pan in -1..=1"},
        {"fine 101", voice_with({VoiceMode::DoubleTrack{}}, fine_out), ranges},
        {"jitter -1", voice_with({VoiceMode::DoubleTrack{}}, jitter_out), ranges},
        {"formant NaN", voice_with({VoiceMode::DoubleTrack{}}, formant_nan), ranges},
        {"fixed 24", voice_with({VoiceMode::Fixed{24}}), ""},
        {"fixed 0", voice_with({VoiceMode::Fixed{0}}), ""},
        {"fixed -25", voice_with({VoiceMode::Fixed{-25}}), "invalid harmony voice: fixed harmony needs -24 to 24 semitones"},
        {"diatonic 0", voice_with({VoiceMode::Diatonic{{}, 0}}),
         "invalid harmony voice: diatonic harmony needs a nonzero displacement within 14 scale degrees"},
        {"diatonic 15", voice_with({VoiceMode::Diatonic{{}, 15}}),
         "invalid harmony voice: diatonic harmony needs a nonzero displacement within 14 scale degrees"},
        {"diatonic -14", voice_with({VoiceMode::Diatonic{{}, -14}}), ""},
        {"chord 0", voice_with({VoiceMode::Chord{{}, 0}}),
         "invalid harmony voice: chord harmony needs a nonzero register interval within 24 semitones"},
        {"chord 25", voice_with({VoiceMode::Chord{{}, 25}}),
         "invalid harmony voice: chord harmony needs a nonzero register interval within 24 semitones"},
        {"chord spans before intervals",
         voice_with({VoiceMode::Chord{{{{0, 100}, chord(Note::C, {})}, {{50, 200}, chord(Note::C, {0})}}, 3}}), spans},
        {"chord without notes", voice_with({VoiceMode::Chord{{{{0, 100}, chord(Note::C, {})}}, 3}}),
         "invalid harmony voice: a chord must have at least one note"},
        {"midi empty span", voice_with({VoiceMode::Midi{{{{100, 100}, 60}}}}), spans},
        {"midi overlap", voice_with({VoiceMode::Midi{{{{0, 100}, 60}, {{99, 200}, 62}}}}), spans},
        {"midi touching", voice_with({VoiceMode::Midi{{{{0, 100}, 60}, {{100, 200}, 62}}}}), ""},
        {"contrary", voice_with({VoiceMode::Contrary{{}, 60}}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = validate_voice_spec(c.spec);
        if (c.expected.empty()) {
            EXPECT_TRUE(checked) << checked.error().message();
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().message(), c.expected);
        }
    }
}

// Starts from a lead that plans without error and spoils one input at a time, so each message can
// be traced to a single cause.
TEST(HarmonyVoicePlan, FailuresOfItsInputs) {
    const Lead lead = three_notes();
    const VoiceSpec double_track = voice_with({VoiceMode::DoubleTrack{}});
    const concurrency::CancelToken cancelled = concurrency::new_cancel_token();
    cancelled.cancel();
    EXPECT_EQ(plan_harmony_voices(double_track, lead.notes, lead.contour, kA4, cancelled).error().message(),
              "harmony cancelled");

    Lead overlapping = lead;
    // The first note ends at 1000, so moving the second start from 1200 to 900 makes them share
    // 100 frames.
    overlapping.notes.notes[1].range.start = 900;
    EXPECT_EQ(plan_harmony_voices(double_track, overlapping.notes, lead.contour, kA4, kToken).error().message(),
              "vocal notes overlap");

    PitchCurve other = lead.contour;
    // One frame more than the 3000 of the notes is enough for the planner to treat the contour as
    // belonging to another source.
    other.frames = 3001;
    EXPECT_EQ(plan_harmony_voices(double_track, lead.notes, other, kA4, kToken).error().message(),
              "invalid harmony voice: the lead notes and pitch contour must describe the same source");

    for (double a4 : {0.0, -440.0, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(plan_harmony_voices(double_track, lead.notes, lead.contour, a4, kToken).error().message(),
                  "invalid pitch: A4 needs a positive finite frequency");
    }

    // A guide note whose frequency exceeds the f32 range under a huge A4.
    const VoiceSpec midi = voice_with({VoiceMode::Midi{{{{200, 1000}, 127}}}});
    EXPECT_EQ(plan_harmony_voices(midi, lead.notes, lead.contour, 1e38, kToken).error().message(),
              "invalid harmony voice: harmony target frequency outside f32 PCM range");

    // A fixed interval above a center near the f32 maximum.
    Lead loud = lead_of(kRate, 1000, {{0, 500, 69}});
    // Two octaves up multiply the center by four, giving 1.2e39, which no f32 can hold. Unlike the
    // guide note above, this failure is reported against the lead note.
    loud.notes.notes[0].center = 3e38f;
    EXPECT_EQ(plan_harmony_voices(voice_with({VoiceMode::Fixed{24}}), loud.notes, loud.contour, kA4, kToken)
                  .error()
                  .message(),
              "harmony note NoteId(1) has no eligible target in range");
}

// This step sees one lead note and the mode, which is not enough for modes that depend on spans or
// on a surrounding guide. It must return an error instead of a guessed frequency.
TEST(HarmonyVoicePlan, PerNoteStepRefusesTheGuidedModes) {
    const Lead lead = three_notes();
    const VoiceMode guided[] = {{VoiceMode::Chord{{}, 3}}, {VoiceMode::Midi{}}, {VoiceMode::Contrary{{}, 60}}};
    for (const VoiceMode& mode : guided) {
        SCOPED_TRACE(mode.value.index());
        EXPECT_EQ(detail::voice_note_frequency(mode, lead.notes.notes[0], kA4).error().message(),
                  "invalid harmony voice: this harmony mode requires a complete guide");
    }
}

// An interval of zero must not touch the audio path: no note edits, no shift, an unchanged contour
// and an identity time map.
TEST(HarmonyVoicePlan, FixedUnisonLeavesTheContourUnchanged) {
    const Lead lead = three_notes();
    const VoiceSpec spec = voice_with({VoiceMode::Fixed{0}});
    const auto layers = detail::voice_correction_layers(spec, lead.notes, voice_notes(spec, lead)).value();
    EXPECT_TRUE(layers.notes.empty());
    EXPECT_EQ(layers.global.shift_semitones, 0.0f);
    const VoicePlan p = plan(spec, lead);
    EXPECT_TRUE(pitch_points_equal(p.curve.points, lead.contour.points));
    // Absent, not empty: the fixed mode has no guide, so nothing limits where the voice sounds.
    EXPECT_FALSE(p.guide_spans);
    EXPECT_EQ(p.time_map, resample::identity_time_map(3000));
}

// An interval equal for all notes is carried by the global shift, so the expressive detail inside
// each note moves with it and no note needs its own edit.
TEST(HarmonyVoicePlan, FixedOctaveIsAGlobalShiftWithoutNoteEdits) {
    const Lead lead = three_notes();
    const VoiceSpec spec = voice_with({VoiceMode::Fixed{12}});
    const std::vector<VoiceNote> voice = voice_notes(spec, lead);
    ASSERT_EQ(voice.size(), 3u);
    // Exact comparison is possible because doubling an f32 adds no rounding.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(voice[i].frequency_hz, 2.0f * lead.notes.notes[i].center);
    const auto layers = detail::voice_correction_layers(spec, lead.notes, voice).value();
    EXPECT_EQ(layers.global.shift_semitones, 12.0f);
    EXPECT_EQ(layers.global.limit_cents, 4800.0f);
    EXPECT_TRUE(layers.notes.empty());
    const VoicePlan p = plan(spec, lead);
    for (std::size_t k = 0; k < p.curve.points.size(); ++k) {
        const auto& src = lead.contour.points[k].pitch;
        if (src) {
            // Every pitched contour point is doubled, and a point without pitch must stay without
            // one.
            EXPECT_EQ(*p.curve.points[k].pitch, 2.0f * *src);
        } else {
            EXPECT_FALSE(p.curve.points[k].pitch);
        }
    }
}

// The jitter is a function of seed, note id and tag, scaled by the setting, so the expected value
// can be computed again outside the planner.
TEST(HarmonyVoicePlan, DoubleTrackRetunesEachNoteByItsOwnJitter) {
    const Lead lead = three_notes();
    VoiceSettings settings;
    settings.pitch_jitter_cents = 30.0f;
    settings.seed = 99;
    const VoiceSpec spec = voice_with({VoiceMode::DoubleTrack{}}, settings);
    const VoicePlan p = plan(spec, lead);
    ASSERT_EQ(p.notes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const pitch::Note& note = lead.notes.notes[i];
        const double expected = 30.0 * seeded_jitter(1, 99, note.id.value, kPitchJitterTag);
        // f32 frequencies carry about 1e-4 cents of rounding.
        EXPECT_NEAR(cents(note.center, p.notes[i].frequency_hz), expected, 1e-3);
        // Mid-note the target curve reaches the retuned pitch.
        const std::uint64_t middle = (note.range.start + note.range.end) / 2;
        EXPECT_NEAR(cents(note.center, *pitch_at(p.curve, middle)), expected, 1e-3);
    }
    // Compares ratios to the lead, since the frequencies differ anyway. Equal ratios would mean
    // that one offset was applied to both notes.
    EXPECT_NE(p.notes[0].frequency_hz / lead.notes.notes[0].center, p.notes[1].frequency_hz / lead.notes.notes[1].center);

    // The seed stays at 99, which shows that a seed without a jitter amount changes nothing, down
    // to the last bit.
    settings.pitch_jitter_cents = 0.0f;
    const VoicePlan still = plan(voice_with({VoiceMode::DoubleTrack{}}, settings), lead);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(still.notes[i].frequency_hz, lead.notes.notes[i].center);
}

TEST(HarmonyVoicePlan, DiatonicStepsAlongTheScale) {
    // C major: +2 degrees takes A3, C4, E4 to C4, E4, G4; -3 degrees to E3, G3, B3.
    const Lead lead = three_notes();
    // Going up, the three notes move by 3, 4 and 3 semitones, which no fixed interval can produce.
    // Going down, all three move by 5, so that row alone would not tell a scale step from a fixed
    // shift.
    struct Case {
        const char* name;
        std::int8_t degrees;
        std::vector<double> midi;
    };
    for (const Case& c : {Case{"up a third", 2, {60, 64, 67}}, Case{"down three degrees", -3, {52, 55, 59}}}) {
        SCOPED_TRACE(c.name);
        const auto voice = voice_notes(voice_with({VoiceMode::Diatonic{scale_of(Note::C, ScaleKind::Tag::Major), c.degrees}}), lead);
        ASSERT_EQ(voice.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(voice[i].frequency_hz, midi_hz(c.midi[i]));
    }
}

TEST(HarmonyVoicePlan, MidiGuideSplitsAndGates) {
    // Guide: A4 over [500, 1500) spanning the first two lead notes, B4 right
    // after it; the third lead note has no guide.
    const Lead lead = three_notes();
    const VoiceSpec spec = voice_with({VoiceMode::Midi{{{{500, 1500}, 69}, {{1500, 1700}, 71}}}});
    const VoicePlan p = plan(spec, lead);
    // Each piece is the overlap of a guide note with a lead note. The A4 guide [500, 1500) meets
    // the first lead note in [500, 1000) and the second in [1200, 1500), and the B4 guide adds
    // [1500, 1700) under the same note id.
    const std::vector<VoiceNote> expected = {
        {NoteId{1}, 500, 1000, 440.0f},
        {NoteId{2}, 1200, 1500, 440.0f},
        {NoteId{2}, 1500, 1700, midi_hz(71)},
    };
    EXPECT_EQ(p.notes, expected);
    ASSERT_TRUE(p.guide_spans);
    // Pieces that touch are merged, so the change of pitch at 1500 opens no gap. The pause between
    // the lead notes, 1000 to 1200, stays outside although the guide covers it.
    EXPECT_EQ(*p.guide_spans, (std::vector<FrameRange>{{500, 1000}, {1200, 1700}}));
    // Inside the guide the curve follows it; the unguided note keeps its pitch.
    EXPECT_NEAR(cents(440.0, *pitch_at(p.curve, 700)), 0.0, 1e-3);  // f32 rounding
    EXPECT_NEAR(cents(midi_hz(71), *pitch_at(p.curve, 1600)), 0.0, 1e-3);
    EXPECT_EQ(*pitch_at(p.curve, 2500), midi_hz(64));

    // Three voice notes give two edits, because both pieces of the second lead note share one
    // curve.
    const auto layers = detail::voice_correction_layers(spec, lead.notes, p.notes).value();
    ASSERT_EQ(layers.notes.size(), 2u);
    EXPECT_EQ(layers.notes[1].id, NoteId{2});
    ASSERT_EQ(layers.notes[1].curve.size(), 4u);  // two points per voice note
    EXPECT_EQ(layers.notes[1].curve[2].position, 1500u);
    // The last point sits on the final frame inside the half-open piece, one before 1700, so
    // points of adjoining pieces never share a position.
    EXPECT_EQ(layers.notes[1].curve[3].position, 1699u);
}

TEST(HarmonyVoicePlan, ContraryMirrorsAroundThePivot) {
    // F4, G4, C5 mirrored around C4 are G3, F3, C3, all in C major.
    const Lead lead = lead_of(kRate, 3000, {{0, 800, 65}, {1000, 1800, 67}, {2000, 2800, 72}});
    // The mirror image is twice the pivot minus the note: 120 - 65 = 55, 120 - 67 = 53 and 120 -
    // 72 = 48.
    const auto voice = voice_notes(voice_with({VoiceMode::Contrary{scale_of(Note::C, ScaleKind::Tag::Major), 60}}), lead);
    ASSERT_EQ(voice.size(), 3u);
    EXPECT_EQ(voice[0].frequency_hz, midi_hz(55));
    EXPECT_EQ(voice[1].frequency_hz, midi_hz(53));
    EXPECT_EQ(voice[2].frequency_hz, midi_hz(48));
}

TEST(HarmonyVoicePlan, ChordPiecesFollowTheirChordAboveTheLead) {
    // One C4 lead note crossing from a C triad into a G triad at 500, then
    // leaving the progression at 800.
    const Lead lead = lead_of(kRate, 1000, {{0, 1000, 60}});
    const std::vector<ChordRegion> progression = {{{0, 500}, chord(Note::C, {0, 4, 7})},
                                                  {{500, 800}, chord(Note::G, {0, 4, 7})}};
    // The preferred pitch is 60 + 3 = 63. In C the nearest tone above the lead is 64, in G it is
    // 62, and after 800 no chord applies, so 63 is kept. The lead note is cut at each change of
    // chord.
    const auto voice = voice_notes(voice_with({VoiceMode::Chord{progression, 3}}), lead);
    // Preferred D#4: E4 in C, D4 in G, D#4 itself outside (C chromatic).
    const std::vector<VoiceNote> expected = {
        {NoteId{1}, 0, 500, midi_hz(64)}, {NoteId{1}, 500, 800, midi_hz(62)}, {NoteId{1}, 800, 1000, midi_hz(63)}};
    EXPECT_EQ(voice, expected);
    // A positive interval must stay strictly above the lead. C4 is itself a tone of the first
    // chord, but choosing it would give a unison.
    for (const VoiceNote& v : voice) EXPECT_GT(v.frequency_hz, midi_hz(60));
}

TEST(HarmonyVoicePlan, ChordBassAndRegisterLimits) {
    const Lead lead = lead_of(kRate, 1000, {{0, 1000, 60}});
    // With the root alone, C4 would be the closest tone to the preferred 63, but it equals the
    // lead, so the search goes up to 72. Adding E as bass makes 64 available.
    struct Case {
        const char* name;
        harmony::ChordSymbol chord;
        double midi;
    };
    // Root only: the next C above the lead; C/E adds E.
    for (const Case& c : {Case{"root only", chord(Note::C, {0}), 72}, Case{"slash chord", chord(Note::C, {0}, Note::E), 64}}) {
        SCOPED_TRACE(c.name);
        const auto voice = voice_notes(voice_with({VoiceMode::Chord{{{{0, 1000}, c.chord}}, 3}}), lead);
        ASSERT_EQ(voice.size(), 1u);
        EXPECT_EQ(voice[0].frequency_hz, midi_hz(c.midi));
    }
    // Below MIDI 0 there is no register under the lead.
    const Lead low = lead_of(kRate, 1000, {{0, 1000, 0}});
    EXPECT_EQ(plan_harmony_voices(voice_with({VoiceMode::Chord{{}, -3}}), low.notes, low.contour, kA4, kToken)
                  .error()
                  .message(),
              "harmony note NoteId(1) has no eligible target in range");
}

// Detune and both kinds of jitter are switched on together with a split guide, so that hidden
// state in any of those steps would show up as a difference between the two runs.
TEST(HarmonyVoicePlan, SameInputsGiveTheSamePlanBitForBit) {
    const Lead lead = three_notes();
    VoiceSettings settings;
    settings.pitch_jitter_cents = 25.0f;
    settings.fine_cents = -7.0f;
    settings.timing_jitter_frames = 40;
    settings.seed = 5;
    const VoiceSpec spec = voice_with({VoiceMode::Midi{{{{300, 1500}, 64}, {{2300, 2500}, 67}}}}, settings);
    const VoicePlan a = plan(spec, lead);
    const VoicePlan b = plan(spec, lead);
    EXPECT_EQ(a.notes, b.notes);
    EXPECT_EQ(a.time_map, b.time_map);
    // Without this check two identity maps would compare equal and say nothing about the timing
    // jitter.
    EXPECT_FALSE(resample::time_map_is_identity(a.time_map));
    EXPECT_EQ(a.guide_spans, b.guide_spans);
    ASSERT_EQ(a.curve.points.size(), b.curve.points.size());
    for (std::size_t k = 0; k < a.curve.points.size(); ++k) {
        EXPECT_EQ(a.curve.points[k].position, b.curve.points[k].position);
        // A missing pitch becomes -1, which no frequency can be, so a point that lost its pitch in
        // one plan is still seen as different.
        const float x = a.curve.points[k].pitch.value_or(-1.0f), y = b.curve.points[k].pitch.value_or(-1.0f);
        // Compares bytes because == would accept 0.0 and -0.0 as equal.
        EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0);
    }
}

}  // namespace
}  // namespace pitch
