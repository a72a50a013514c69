// Sections: levels (fallback, overview) and leveling; detected and target
// pitch; correction amount; edited flags and effective parameters; shown
// notes and the clock conversions.

#include "engine/correction/note_views.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "correction/correction_fixtures.hpp"

namespace engine {
namespace {

namespace fixtures = correction_fixtures;

using fixtures::hz_of_midi;
using fixtures::make_note;

constexpr double kA4 = 440.0;
constexpr std::uint32_t kRate = 1000;  // asset frames per second: frames read as milliseconds

// On an identity map at kRate, source frame f lands at start_seconds + f / 1000.
ProjectClockPlacement placement_over(std::uint64_t frames, double start_seconds = 0.0) {
    return {resample::identity_time_map(frames), start_seconds, kRate};
}

// Without pitch points a note's detected pitch falls back to its center.
pitch::PitchCurve empty_curve(std::uint64_t frames) { return {kRate, frames, {}}; }

// Views of `notes` on an identity placement at kRate, nothing else set unless given.
std::vector<NoteView> views_of(const std::vector<pitch::Note>& notes, const ClipContext& context = {},
                               const Clip& clip = {}, const std::vector<NoteTarget>& targets = {},
                               const pitch::PitchCurve* curve = nullptr, const WaveformOverview* overview = nullptr,
                               float formant_shift = 0.0f) {
    const pitch::PitchCurve none = empty_curve(10000);
    return build_note_views(notes, clip, targets, context, curve ? *curve : none, overview, formant_shift,
                            placement_over(10000), kA4);
}

// Without an overview the loudness is the confidence held to 0.25..0.95, and the envelope is a
// fixed four-point shape of 0.6, 1, 0.85 and 0.6 times that loudness. A confidence of 0.1 becomes
// 0.25, and the third point 0.25 * 0.85 = 0.2125.
TEST(NoteViews, FallbackLevelFromConfidence) {
    struct Case {
        const char* name;
        float confidence;
        float loudness;
        std::vector<float> envelope;
    };
    const Case cases[] = {
        {"low confidence is raised to 0.25", 0.1f, 0.25f, {0.15f, 0.25f, 0.2125f, 0.15f}},
        {"a middle confidence is kept", 0.5f, 0.5f, {0.3f, 0.5f, 0.425f, 0.3f}},
        {"full confidence is limited to 0.95", 1.0f, 0.95f, {0.57f, 0.95f, 0.8075f, 0.57f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto views = views_of({make_note(1, 100, 400, 440.0f, c.confidence)});
        ASSERT_EQ(views.size(), 1u);
        EXPECT_FLOAT_EQ(views[0].loudness, c.loudness);
        ASSERT_EQ(views[0].envelope.size(), c.envelope.size());
        for (std::size_t i = 0; i < c.envelope.size(); ++i) EXPECT_FLOAT_EQ(views[0].envelope[i], c.envelope[i]);
    }
}

TEST(NoteViews, LevelFromTheFinestOverviewLevel) {
    // Four bins of 100 frames; the largest peak 1.0 normalises.
    WaveformOverview overview;
    overview.frames_measured = 400;
    overview.sample_rate = kRate;
    // The first level is the finest. The single bin of the second one spans the whole take and
    // would give each note the same flat shape.
    overview.levels = {{{0, 100, 0.2f, 0.1f}, {100, 200, 0.5f, 0.2f}, {200, 300, 1.0f, 0.5f}, {300, 400, 0.1f, 0.05f}},
                       {{0, 400, 1.0f, 0.3f}}};
    EXPECT_FLOAT_EQ(overview_peak(&overview), 1.0f);

    // Bins 1 and 2: l = 0.35 / 0.65, m = 1; (0.45 l + 0.55)^0.82.
    const auto level = note_level(make_note(1, 100, 300, 440.0f), &overview, 1.0f);
    ASSERT_TRUE(level);
    // 0.35 is the mean of 0.2 and 0.5, the last values of the two bins, and m is their larger peak
    // over the overview's peak. The result is about 0.826.
    EXPECT_NEAR(level->loudness, std::pow(0.45 * 0.35 / 0.65 + 0.55, 0.82), 1e-6);  // f32 arithmetic
    ASSERT_EQ(level->envelope.size(), 24u);
    EXPECT_FLOAT_EQ(level->envelope.front(), 0.5f);
    EXPECT_FLOAT_EQ(level->envelope.back(), 1.0f);
    // The two bin peaks are stretched over 24 points, so point 11 lies 11/23 of the way from 0.5
    // to 1.0, at about 0.739.
    EXPECT_NEAR(level->envelope[23 / 2], 0.5 + 0.5 * 11.0 / 23.0, 1e-6);  // linear between the two peaks

    // A quiet bin's shape is held at 0.08.
    const auto quiet = note_level(make_note(2, 0, 50, 440.0f), &overview, 4.0f);
    ASSERT_TRUE(quiet);
    // The bin's peak of 0.2 over a normalising peak of 4.0 would be 0.05, which is below the
    // floor.
    EXPECT_FLOAT_EQ(quiet->envelope.front(), 0.08f);

    // A note starting past the bins falls back to its confidence.
    const auto past = note_level(make_note(3, 400, 500, 440.0f, 0.5f), &overview, 1.0f);
    ASSERT_TRUE(past);
    EXPECT_EQ(past->envelope.size(), 4u);
    EXPECT_FLOAT_EQ(past->loudness, 0.5f);

    // An empty range has no level at all, not even the one from confidence.
    EXPECT_FALSE(note_level(make_note(4, 300, 300, 440.0f), &overview, 1.0f));

    WaveformOverview empty;
    // The overview's peak is used as a divisor, so these cases must not give 0: a missing overview
    // or one without levels counts as 1.0, and a level without bins as 0.05.
    EXPECT_FLOAT_EQ(overview_peak(nullptr), 1.0f);
    EXPECT_FLOAT_EQ(overview_peak(&empty), 1.0f);
    empty.levels = {{}};
    EXPECT_FLOAT_EQ(overview_peak(&empty), 0.05f);
}

// Each gain is 20 log10(target / loudness) * 0.85 * leveling, then limited, where the target is
// the median loudness.
TEST(NoteViews, LevelingGains) {
    const float kNan = std::nanf("");
    struct Case {
        const char* name;
        std::vector<float> loudness;
        float leveling;
        std::vector<float> expected;  // dB
    };
    // 20 log10(0.5 / 0.12) = 12.395, 20 log10(0.5) = -6.0206.
    const Case cases[] = {
        {"leveling below 0.01 does nothing", {0.12f, 0.5f, 1.0f}, 0.005f, {0.0f, 0.0f, 0.0f}},
        {"NaN leveling does nothing", {0.12f, 0.5f, 1.0f}, kNan, {0.0f, 0.0f, 0.0f}},
        {"full leveling is limited to 8.5 dB", {0.12f, 0.5f, 1.0f}, 1.0f, {8.5f, 0.0f, -6.0206f * 0.85f}},
        {"leveling 0.05 is limited to 0.5 dB", {0.12f, 0.5f, 1.0f}, 0.05f, {0.5f, 0.0f, -6.0206f * 0.0425f}},
        {"the median target is at least 0.25",
         {0.1f, 0.1f, 0.1f},
         1.0f,
         {20.0f * std::log10(0.25f / 0.12f) * 0.85f, 20.0f * std::log10(0.25f / 0.12f) * 0.85f,
          20.0f * std::log10(0.25f / 0.12f) * 0.85f}},
        {"the upper median of an even count", {0.3f, 0.6f}, 1.0f, {20.0f * std::log10(0.6f / 0.3f) * 0.85f, 0.0f}},
        {"no notes", {}, 1.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto gains = leveling_gains(c.loudness, c.leveling);
        ASSERT_EQ(gains.size(), c.expected.size());
        for (std::size_t i = 0; i < gains.size(); ++i) EXPECT_NEAR(gains[i], c.expected[i], 1e-4);  // rounded dB
    }
}

// The detected pitch is a median, taken from the interior if that holds at least three voiced
// points, so that slides at the note's edges do not pull it.
TEST(NoteViews, DetectedPitchPrefersThreeInteriorPoints) {
    // Note [100, 200): interior positions are 102..197.
    const auto point = [](std::uint64_t pos, double midi) { return pitch::PitchPoint{pos, hz_of_midi(midi)}; };
    struct Case {
        const char* name;
        std::vector<pitch::PitchPoint> points;
        float expected;
    };
    // In the first case the four pitches sort to 59, 60, 64, 65 and the upper middle one is taken.
    // In the second, all five points would give 64, so 65 proves that the edge points were left
    // out. The point at 200 is outside because the note's end is exclusive.
    const Case cases[] = {
        {"two interior points: all voiced points",
         {point(100, 60), point(120, 64), point(150, 65), point(198, 59)},
         64.0f},
        {"three interior points: only those",
         {point(100, 60), point(120, 64), point(150, 65), point(170, 66), point(198, 59)},
         65.0f},
        {"unvoiced and outside points are ignored",
         {point(50, 40), {130, std::nullopt}, point(140, 62), point(200, 80)},
         62.0f},
        {"no voiced point: the center", {{150, std::nullopt}}, 69.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pitch::PitchCurve curve{kRate, 10000, c.points};
        const auto views = views_of({make_note(1, 100, 200, 440.0f)}, {}, {}, {}, &curve);
        ASSERT_EQ(views.size(), 1u);
        EXPECT_NEAR(views[0].detected_pitch, c.expected, 1e-4);  // f32 MIDI conversion
        // With no target and no edit, the target pitch is the detected one, while the center stays
        // the note's own 440 Hz.
        EXPECT_NEAR(views[0].target_pitch, c.expected, 1e-4);
        EXPECT_NEAR(views[0].center_pitch, 69.0f, 1e-5);
    }
}

// The correction starts as the distance from center to target in cents and is then reduced in turn
// by flex, retune, humanize and center. It keeps the sign of the distance.
TEST(NoteViews, CorrectionAmountTowardsATunedTarget) {
    struct Case {
        const char* name;
        std::uint64_t frames;  // note length at 1000 Hz
        double target_cents;   // above the center
        pitch::CorrectionParams params;
        float expected;
    };
    const auto params = [](float center, float flex, float retune, float humanize) {
        pitch::CorrectionParams p;
        p.center = center;
        p.flex_cents = flex;
        p.retune_ms = retune;
        p.humanize = humanize;
        return p;
    };
    // Flex is subtracted, not just a threshold: 100 - 30 = 70. A 200 ms note with a retune of 100
    // ms reaches 1 - 1/e of the way, about 63.2 cents. Humanize grows with length from 0.15 s to
    // 0.8 s, where it takes off half; 475 ms is midway between them, so it takes off a quarter and
    // leaves 75.
    const Case cases[] = {
        {"inside the flex tolerance", 300, 30.0, params(1, 30, 0, 0), 0.0f},
        {"beyond the flex tolerance", 300, 100.0, params(1, 30, 0, 0), 70.0f},
        {"downwards", 300, -100.0, params(1, 0, 0, 0), -100.0f},
        {"retune 0 is immediate", 300, 100.0, params(1, 0, 0, 0), 100.0f},
        {"retune 100 ms after 0.2 s", 200, 100.0, params(1, 0, 100, 0),
         static_cast<float>(100.0 * (1.0 - std::exp(-1.0)))},
        {"half the center", 300, 100.0, params(0.5f, 0, 0, 0), 50.0f},
        {"a center below 0.0001 applies nothing", 300, 100.0, params(0.00005f, 0, 0, 0), 0.0f},
        {"humanize has no effect below 0.15 s", 100, 100.0, params(1, 0, 0, 1), 100.0f},
        {"humanize halves at 0.8 s", 800, 100.0, params(1, 0, 0, 1), 50.0f},
        {"humanize halves past 0.8 s", 1500, 100.0, params(1, 0, 0, 1), 50.0f},
        {"humanize in between", 475, 100.0, params(1, 0, 0, 1), 75.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float target_hz = static_cast<float>(440.0 * std::exp2(c.target_cents / 1200.0));
        ClipContext context;
        context.global = c.params;
        // The target carries the note's id 7, by which it is matched to the note.
        const auto views = views_of({make_note(7, 1000, 1000 + c.frames, 440.0f)}, context, {},
                                    {{{7}, pitch::Target::tune(target_hz)}});
        ASSERT_EQ(views.size(), 1u);
        EXPECT_NEAR(views[0].correction_cents, c.expected, 1e-3);  // the f32 target frequency
    }
}

// An edit's own target replaces the automatic one, including when it says keep. An edit without a
// target lets the automatic one through.
TEST(NoteViews, TheEditsTargetWinsOverTheAutomaticOne) {
    ClipContext context;
    context.global.center = 1.0f;
    const std::vector<NoteTarget> automatic{{{1}, pitch::Target::tune(hz_of_midi(70))}};
    struct Case {
        const char* name;
        std::optional<pitch::NoteEdit> edit;
        float correction;
        float target_pitch;
    };
    pitch::NoteEdit keep;
    keep.id = {1};
    keep.target = pitch::Target::keep();
    pitch::NoteEdit tune = keep;
    tune.target = pitch::Target::tune(hz_of_midi(67));
    tune.manual_cents = 50.0f;
    pitch::NoteEdit drawn;
    drawn.id = {1};
    // The NaN point is skipped, and the finite points 10, 30 and 20 amount to 20 cents.
    drawn.curve = {{1100, 10.0f}, {1150, std::nanf("")}, {1200, 30.0f}, {1250, 20.0f}};
    // The automatic target changes the correction but not the target pitch, which stays at 69. The
    // drawn 20 cents are taken off it, giving 68.8. Tuning to 67 sets the pitch itself, and the
    // manual 50 cents raise it to 67.5 without entering the correction of -200.
    const Case cases[] = {
        {"no edit: the automatic target", std::nullopt, 100.0f, 69.0f},
        {"an edit without target follows the automatic one", drawn, 100.0f, 69.0f - 0.2f},
        {"an edit that keeps", keep, 0.0f, 69.0f},
        {"an edit that tunes, with its manual offset", tune, -200.0f, 67.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipContext edited = context;
        if (c.edit) edited.notes = {*c.edit};
        const auto views = views_of({make_note(1, 1000, 1300, 440.0f)}, edited, {}, automatic);
        ASSERT_EQ(views.size(), 1u);
        EXPECT_NEAR(views[0].correction_cents, c.correction, 1e-2);  // f32 frequencies
        EXPECT_NEAR(views[0].target_pitch, c.target_pitch, 1e-4);
    }
}

// Numeric changes count by size, with a limit between 0.04 and 0.06, so rounding residue does not
// mark a note as edited. The mere presence of an edit or of a keep target does not count.
TEST(NoteViews, WhatCountsAsEdited) {
    struct Case {
        const char* name;
        std::optional<pitch::NoteEdit> edit;
        float note_formant;  // shift of the note's formant record; 0: none
        bool edited;
    };
    // Sets the id to 1 so that the edit finds the note, then applies the case's change.
    const auto edit_with = [](auto change) {
        pitch::NoteEdit edit;
        edit.id = {1};
        change(edit);
        return std::optional<pitch::NoteEdit>(edit);
    };
    // Manual cents count by magnitude, as -0.06 shows. Drawn points and patched parameters count
    // by being present, whatever their value: a point of 0 cents and a drift of 0 both mark the
    // note.
    const Case cases[] = {
        {"nothing", std::nullopt, 0.0f, false},
        {"a note formant of 0.04 semitones", std::nullopt, 0.04f, false},
        {"a note formant of 0.06 semitones", std::nullopt, 0.06f, true},
        {"an empty edit", edit_with([](pitch::NoteEdit&) {}), 0.0f, false},
        {"an empty edit with a formant", edit_with([](pitch::NoteEdit&) {}), 0.06f, true},
        {"a keep target", edit_with([](pitch::NoteEdit& e) { e.target = pitch::Target::keep(); }), 0.0f, false},
        {"a bypass target", edit_with([](pitch::NoteEdit& e) { e.target = pitch::Target::bypass(); }), 0.0f, true},
        {"manual 0.04 cents", edit_with([](pitch::NoteEdit& e) { e.manual_cents = 0.04f; }), 0.0f, false},
        {"manual 0.06 cents", edit_with([](pitch::NoteEdit& e) { e.manual_cents = -0.06f; }), 0.0f, true},
        {"gain 0.06 dB", edit_with([](pitch::NoteEdit& e) { e.gain_db = 0.06f; }), 0.0f, true},
        {"a drawn point", edit_with([](pitch::NoteEdit& e) {
             e.curve = {{1100, 0.0f}};
         }),
         0.0f, true},
        {"a patched field", edit_with([](pitch::NoteEdit& e) { e.parameters.drift = 0.0f; }), 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipContext context;
        if (c.edit) context.notes = {*c.edit};
        Clip clip;
        if (c.note_formant != 0.0f) clip.note_formants = {{{1}, {c.note_formant, 0.0f, 0.0f}}};
        const auto views = views_of({make_note(1, 1000, 1300, 440.0f)}, context, clip);
        ASSERT_EQ(views.size(), 1u);
        EXPECT_EQ(views[0].edited, c.edited);
        EXPECT_FLOAT_EQ(views[0].note_formant_semitones, c.note_formant);
    }
}

// Parameters resolve from global through track to the note's edit, and the innermost value that is
// set replaces the others: fine_cents is 20 and not 30.
TEST(NoteViews, EffectiveParametersAndFormants) {
    ClipContext context;
    context.global.vibrato_preserve = 0.5f;
    context.global.fine_cents = 10.0f;
    context.track.fine_cents = 20.0f;
    pitch::NoteEdit edit;
    edit.id = {2};
    edit.parameters.drift = 0.75f;
    edit.gain_db = -3.0f;
    edit.manual_cents = 12.0f;
    context.notes = {edit};
    Clip clip;
    clip.note_formants = {{{2}, {5.0f, 0.0f, 0.0f}}, {{1}, {20.0f, 0.0f, 0.0f}}};  // the second fails to resolve

    pitch::Note vibrato = make_note(1, 1000, 1300, 440.0f);
    vibrato.expression.vibrato = pitch::Vibrato{1000, 5.5f, 40.0f};
    const auto views = views_of({vibrato, make_note(2, 2000, 2300, 440.0f)}, context, clip, {}, nullptr, nullptr, 9.0f);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_FLOAT_EQ(views[0].vibrato_depth_cents, 40.0f);
    EXPECT_FLOAT_EQ(views[0].vibrato_rate_hz, 5.5f);
    // The record's 20 semitones do not resolve, so the note counts as having no formant of its own
    // and gets just the shift of 9 passed in.
    EXPECT_FLOAT_EQ(views[0].note_formant_semitones, 0.0f);
    EXPECT_FLOAT_EQ(views[0].formant_semitones, 9.0f);
    EXPECT_FLOAT_EQ(views[0].fine_cents, 20.0f);
    EXPECT_FLOAT_EQ(views[0].drift, 0.0f);
    EXPECT_EQ(views[0].edit_sets_drift, 0);

    EXPECT_FLOAT_EQ(views[1].vibrato_depth_cents, 0.0f);
    EXPECT_FLOAT_EQ(views[1].formant_semitones, 12.0f);  // 9 + 5, limited
    EXPECT_FLOAT_EQ(views[1].drift, 0.75f);
    EXPECT_FLOAT_EQ(views[1].vibrato_preserve, 0.5f);
    // These flags report what the note's edit sets itself, so the vibrato_preserve of 0.5
    // inherited from the global layer does not raise one.
    EXPECT_EQ(views[1].edit_sets_drift, 1);
    EXPECT_EQ(views[1].edit_sets_vibrato_preserve, 0);
    EXPECT_FLOAT_EQ(views[1].gain_db, -3.0f);
    EXPECT_FLOAT_EQ(views[1].manual_cents, 12.0f);
    EXPECT_EQ(views[1].id, 2u);
    EXPECT_EQ(views[1].key, 2u);
}

TEST(NoteViews, LeftOutNotesAndSpansOnTheProjectClock) {
    // Source 2000..3000 is cut out of the render.
    const ProjectClockPlacement placement{
        resample::time_map_from_markers({{0, 0}, {2000, 2000}, {3000, 2000}, {10000, 9000}}).value(), 1.5, kRate};
    // Four notes are left out: 2 is empty, 3 lies wholly inside the cut, 4 lasts just 1 ms and 5
    // has no pitch at 0 Hz. Note 6 begins inside the cut and reaches past it.
    const std::vector<pitch::Note> notes{
        make_note(1, 500, 800, 440.0f),   make_note(2, 900, 900, 440.0f), make_note(3, 2200, 2600, 440.0f),
        make_note(4, 4000, 4001, 440.0f), make_note(5, 5000, 5300, 0.0f), make_note(6, 2900, 3200, 440.0f),
        make_note(7, 6000, 6003, 440.0f),
    };
    const pitch::PitchCurve curve = empty_curve(10000);
    const auto views = build_note_views(notes, {}, {}, {}, curve, nullptr, 0.0f, placement, kA4);
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0].id, 1u);
    EXPECT_DOUBLE_EQ(views[0].start_seconds, 2.0);
    EXPECT_DOUBLE_EQ(views[0].end_seconds, 2.3);
    EXPECT_EQ(views[1].id, 6u);  // only its part after the cut shows
    // Source 3000 lands on render 2000, hence 1.5 + 2.0 s. The note's end at source 3200 lands on
    // 2200, 0.2 s later.
    EXPECT_DOUBLE_EQ(views[1].start_seconds, 3.5);
    EXPECT_DOUBLE_EQ(views[1].end_seconds, 3.7);
    EXPECT_EQ(views[2].id, 7u);  // 3 ms is longer than 2 ms
}

TEST(NoteViews, MidiPitchAndSpanConversions) {
    // The first argument is the reference for MIDI 69 and the second the frequency, so 880 Hz is
    // an octave up at 81. If either is not positive or not finite, there is no pitch.
    EXPECT_FLOAT_EQ(midi_pitch_of(440.0, 880.0).value(), 81.0f);
    EXPECT_FLOAT_EQ(midi_pitch_of(432.0, 432.0).value(), 69.0f);
    EXPECT_FALSE(midi_pitch_of(440.0, 0.0));
    EXPECT_FALSE(midi_pitch_of(440.0, -5.0));
    EXPECT_FALSE(midi_pitch_of(440.0, std::nan("")));
    EXPECT_FALSE(midi_pitch_of(440.0, INFINITY));
    EXPECT_FALSE(midi_pitch_of(0.0, 440.0));

    const ProjectClockPlacement stretched{resample::time_map_from_markers({{0, 0}, {1000, 2000}}).value(), 0.25, kRate};
    // The map doubles time: source 250..500 becomes render 500..1000, plus the start of 0.25 s.
    const auto span = map_span_seconds(stretched, 250, 500);
    ASSERT_TRUE(span);
    EXPECT_DOUBLE_EQ(span->first, 0.75);
    EXPECT_DOUBLE_EQ(span->second, 1.25);
    EXPECT_FALSE(map_span_seconds(stretched, 1000, 1200));  // past the map
    // An asset rate of 0 gives no span instead of a division by zero.
    EXPECT_FALSE(map_span_seconds({stretched.time_map, 0.0, 0}, 250, 500));

    Clip clip;
    clip.position = 96000;
    // The position counts in project frames, so 96000 is divided by 48000 and not by the asset's
    // 44100. A project rate of 0 places the clip at 0.
    EXPECT_DOUBLE_EQ(project_clock_placement(clip, 48000, 44100).start_seconds, 2.0);
    EXPECT_DOUBLE_EQ(project_clock_placement(clip, 0, 44100).start_seconds, 0.0);
}

}  // namespace
}  // namespace engine
