// Sections: the plan (gain edits, deleted notes, leveling, pitch part,
// formant part, uncorrected and invalid sources); the gain envelope (ramps,
// layouts, pieces, lookups, source RMS).

#include "engine/render/clip_render_plan.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "correction/correction_fixtures.hpp"

namespace engine {
namespace {

namespace fixtures = correction_fixtures;

using fixtures::make_note;
using fixtures::sequence_of;

// The sample count is frames times channels, so `frames` counts per channel: 600 stereo frames
// give 1200 samples. A zero `rate` is stored as given, which the invalid source test relies on,
// and zero `frames` give an empty buffer.
pcm::AudioBuffer constant_buffer(std::uint64_t frames, float value, std::uint32_t rate = 48000,
                                 pcm::ChannelLayout layout = pcm::ChannelLayout::mono()) {
    pcm::AudioBuffer buffer;
    buffer.layout = layout;
    buffer.sample_rate = rate;
    buffer.samples.assign(frames * layout.channel_count(), value);
    return buffer;
}

// The take's clip with its analysis and a decoded source of constant 0.25.
ClipRenderContext take_context() {
    ClipRenderContext context;
    const Project project = fixtures::take_project();
    context.clip = project.tracks[0].clips[0];
    // The clip has to be set first, because the clip context is built from `context.clip`.
    context.clip_context = build_clip_context(project, project.tracks[0], context.clip);
    context.analysis = fixtures::take_analysis();
    context.decoded = std::make_shared<const pcm::AudioBuffer>(constant_buffer(fixtures::kTakeFrames, 0.25f));
    return context;
}

// Takes the context by value, so a test can pass the same one again after changing a field. A
// failed result is recorded with EXPECT, since ASSERT can't be used in a function that returns a
// value, and the caller goes on with an empty plan. That is why tests check sizes and optionals
// with ASSERT before they index or dereference.
ClipRenderPlan plan_of(ClipRenderContext context) {
    auto plan = apply_gain_edits(std::move(context), concurrency::new_cancel_token());
    EXPECT_TRUE(plan) << plan.error().message();
    return plan ? std::move(*plan) : ClipRenderPlan{};
}

// A source whose three take notes have RMS `levels`, silence elsewhere.
std::shared_ptr<const pcm::AudioBuffer> source_with_levels(const std::array<float, 3>& levels) {
    // The buffer is mono, so a frame number is also a sample index in the loops below.
    pcm::AudioBuffer source = constant_buffer(fixtures::kTakeFrames, 0.0f);
    const pitch::NoteSequence notes = fixtures::take_notes();
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::uint64_t f = notes.notes[i].range.start; f < notes.notes[i].range.end; ++f) {
            // A square wave of alternating sign has the same magnitude on every frame, so the RMS
            // over the note equals `levels[i]` without any windowing or rounding to a period.
            source.samples[f] = (f % 2 ? 1.0f : -1.0f) * levels[i];
        }
    }
    return std::make_shared<const pcm::AudioBuffer>(std::move(source));
}

// Note edit and leveling are summed in dB, limited to -24..+12, and then turned into a factor with
// 10^(dB/20). For example 2 + 8.5 = 10.5 dB gives 3.3496544, and 11.5 + 8.5 = 20 dB is cut to 12
// dB, which gives 3.9810717. The threshold applies to the sum, so 8.5 - 8.5 = 0 dB leaves no
// segment although both parts are large.
TEST(ClipRenderPlan, NoteGainEdits) {
    struct Case {
        const char* name;
        float gain_db;                               // edit of note 2
        std::optional<std::array<float, 3>> levels;  // with full leveling
        std::optional<float> gain;                   // none: no segment
    };
    // Full leveling gives note 2 +8.5 dB when it is 20 times quieter than the
    // others, -8.5 dB when it is 50 times louder.
    const Case cases[] = {
        {"0.01 dB is below the threshold", 0.01f, std::nullopt, std::nullopt},
        {"0.02 dB adds a segment", 0.02f, std::nullopt, 1.0023052f},
        {"-6 dB", -6.0f, std::nullopt, 0.5011872f},
        {"edit and leveling add up", 2.0f, std::array{0.4f, 0.02f, 0.4f}, 3.3496544f},
        {"+20 dB is limited to +12", 11.5f, std::array{0.4f, 0.02f, 0.4f}, 3.9810717f},
        {"-30 dB is limited to -24", -21.5f, std::array{0.02f, 1.0f, 0.02f}, 0.0630957f},
        {"leveling cancels an edit", 8.5f, std::array{0.02f, 1.0f, 0.02f}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipRenderContext context = take_context();
        pitch::NoteEdit edit;
        edit.id = {2};
        edit.gain_db = c.gain_db;
        context.clip_context.notes = {edit};
        if (c.levels) {
            context.decoded = source_with_levels(*c.levels);
            // In the rows with levels, notes 1 and 3 are equally loud and set the median, so
            // leveling leaves them alone and the single segment checked below belongs to note 2.
            // With 0.4 against 0.02 the distance is 26 dB; times 0.85 that is 22 dB, which is
            // limited to 8.5.
            context.clip_context.global.leveling = 1.0f;
        }
        const ClipRenderPlan plan = plan_of(context);
        if (!c.gain) {
            EXPECT_TRUE(plan.gain_segments.empty());
            continue;
        }
        ASSERT_EQ(plan.gain_segments.size(), 1u);
        // Note 2 of the take covers source frames 19200 up to, but not including, 28800, and the
        // segment must take over exactly that range.
        EXPECT_EQ(plan.gain_segments[0].start, 19200u);
        EXPECT_EQ(plan.gain_segments[0].end, 28800u);
        EXPECT_NEAR(plan.gain_segments[0].gain, *c.gain, 1e-6);  // f32 powers of ten
    }
}

// A note counts as deleted when the analysis has it but the clip's own note list does not. Here
// notes 1 and 2 are both gone, yet one silent segment is expected: note 1 is 440 frames long and
// is silenced, while note 2 with 439 frames is too short and gets no segment. The pair pins the
// length limit to the frame at 48000 Hz.
TEST(ClipRenderPlan, DeletedNotesAreSilenced) {
    ClipRenderContext context = take_context();
    const pitch::NoteSequence analysis_notes = sequence_of(
        48000, 48000,
        {make_note(1, 1000, 1440, 220.0f), make_note(2, 2000, 2439, 220.0f), make_note(3, 4000, 9000, 220.0f)});
    context.analysis = fixtures::take_analysis(analysis_notes);
    pitch::NoteSequence own = analysis_notes;
    // The braces copy note 3 into a temporary list before the assignment replaces the vector, so
    // reading from `own.notes` here is well defined.
    own.notes = {own.notes[2]};
    context.clip.notes = own;
    pitch::NoteEdit edit;
    edit.id = {3};
    // The surviving note gets an audible edit, so the test also shows that silenced and edited
    // segments end up in one list ordered by start frame.
    edit.gain_db = 6.0f;
    context.clip_context.notes = {edit};
    const ClipRenderPlan plan = plan_of(context);
    ASSERT_EQ(plan.gain_segments.size(), 2u);
    EXPECT_EQ(plan.gain_segments[0], (GainSegment{1000, 1440, 0.0f}));
    EXPECT_EQ(plan.gain_segments[1].start, 4000u);
}

TEST(ClipRenderPlan, LevelingFromTheSourceLoudness) {
    // Notes at RMS 0.05, 0.2 and 0.4: the median 0.2 pulls the others.
    ClipRenderContext context = take_context();
    context.decoded = source_with_levels({0.05f, 0.2f, 0.4f});
    context.clip_context.global.leveling = 1.0f;
    const ClipRenderPlan plan = plan_of(context);
    // The middle note sits on the median and gets no segment, which leaves two for three notes.
    ASSERT_EQ(plan.gain_segments.size(), 2u);
    // 20 log10(4) x 0.85 = 10.2 dB, limited to 8.5; 20 log10(0.5) x 0.85 = -5.12 dB.
    EXPECT_EQ(plan.gain_segments[0].start, 4800u);
    EXPECT_NEAR(plan.gain_segments[0].gain, std::pow(10.0, 8.5 / 20.0), 1e-5);
    EXPECT_EQ(plan.gain_segments[1].start, 33600u);
    // Half as loud is 6.0206 dB; times 0.85 that is 5.12 dB, inside the 8.5 dB limit, so the
    // factor is about 0.555.
    EXPECT_NEAR(plan.gain_segments[1].gain, std::pow(10.0, -6.0206 * 0.85 / 20.0), 1e-4);
    // Leveling is a correction setting: the plan carries a pitch curve too.
    EXPECT_TRUE(plan.pitch);

    // Silent notes give no median and no leveling.
    context.decoded = std::make_shared<const pcm::AudioBuffer>(constant_buffer(fixtures::kTakeFrames, 0.0f));
    EXPECT_TRUE(plan_of(context).gain_segments.empty());
}

// Runs every setting twice. With an analysis, the plan has a pitch part exactly when the settings
// are not neutral. Without one, neutral settings still succeed and the others fail, because a
// pitch curve can't be built from the clip's notes alone.
TEST(ClipRenderPlan, PitchPartOnlyForCorrectionSettings) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(ClipRenderContext&);
        bool needs_analysis;
    };
    // The rows probe presence as well as value: a track patch that sets 0, a note edit with zero
    // and empty fields, and a selection with an empty patch all count as correction settings. NaN
    // has to count too, so that bad parameters aren't mistaken for the defaults.
    const Case cases[] = {
        {"default settings", [](ClipRenderContext&) {}, false},
        {"project center", [](ClipRenderContext& c) { c.clip_context.global.center = 1.0f; }, true},
        {"NaN in the project parameters", [](ClipRenderContext& c) { c.clip_context.global.scale = std::nanf(""); },
         true},
        {"track patch", [](ClipRenderContext& c) { c.clip_context.track.center = 0.0f; }, true},
        {"note edit",
         [](ClipRenderContext& c) {
             c.clip_context.notes = {pitch::NoteEdit{{1}, {}, {}, 0, 0, {}}};
         },
         true},
        {"selection",
         [](ClipRenderContext& c) {
             c.clip_context.selections = {{{0, 100}, {}}};
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipRenderContext context = take_context();
        c.change(context);
        EXPECT_EQ(is_neutral_clip_context(context.clip_context), !c.needs_analysis);
        // The NaN row skips just this half; the part without an analysis below still runs for it.
        if (!std::isnan(context.clip_context.global.scale)) {  // the curve refuses NaN parameters
            const ClipRenderPlan with_analysis = plan_of(context);
            EXPECT_EQ(with_analysis.pitch.has_value(), c.needs_analysis);
            if (with_analysis.pitch) {
                ASSERT_TRUE(with_analysis.pitch->points);
                EXPECT_EQ(with_analysis.pitch->points->points.size(), 100u);
                EXPECT_EQ(with_analysis.pitch->curve.frames, fixtures::kTakeFrames);
            }
        }
        context.analysis = nullptr;
        // The clip gets its own notes here, so a failure below is due to the missing analysis and
        // not to a lack of notes.
        context.clip.notes = fixtures::take_notes();
        const auto without = apply_gain_edits(context, concurrency::new_cancel_token());
        if (c.needs_analysis) {
            ASSERT_FALSE(without);
            EXPECT_EQ(without.error().message(), "invalid input: analyze the clip asset before applying pitch edits");
        } else {
            ASSERT_TRUE(without) << without.error().message();
            EXPECT_FALSE(without->pitch);
        }
    }
}

// Note 2 is moved 0.3 semitones above MIDI 60. With automatic tuning the curve lands on 60.0;
// without it, the same full centering keeps the note's own center of 60.3, so centering by itself
// does not snap to the scale.
TEST(ClipRenderPlan, AutomaticTuningPullsNotesOntoTheirTargets) {
    ClipRenderContext context = take_context();
    pitch::NoteSequence notes = fixtures::take_notes();
    notes.notes[1].center = fixtures::hz_of_midi(60.3);
    context.analysis = fixtures::take_analysis(notes);
    context.clip_context.global.center = 1.0f;
    context.tuning_rules = harmony::default_target_rules();
    struct Case {
        bool automatic;
        double midi;  // at frame 24000
    };
    for (const Case c : {Case{true, 60.0}, Case{false, 60.3}}) {
        SCOPED_TRACE(c.automatic);
        context.tuning_automatic = c.automatic;
        const ClipRenderPlan plan = plan_of(context);
        ASSERT_TRUE(plan.pitch);
        // Frame 24000 is the middle of note 2 (19200 to 28800), away from the transitions at its
        // edges.
        const auto hz = pitch::pitch_at(plan.pitch->curve, 24000);
        ASSERT_TRUE(hz);
        // Converts Hz back to a MIDI number, where 440 Hz is 69, so the tolerance is a thousandth
        // of a semitone.
        EXPECT_NEAR(12.0 * std::log2(*hz / 440.0) + 69.0, c.midi, 1e-3);
    }
}

// A project shift alone turns the formant part on without any segments, since it holds for the
// whole clip. Note formants add segments over their note's frames, with the note's shift added to
// the project's: 10 + 5 = 15 semitones is limited to 12.
TEST(ClipRenderPlan, FormantPart) {
    struct Case {
        const char* name;
        fx::FormantSettings project;
        std::vector<NoteFormant> notes;
        bool formant;
        std::vector<FormantSegment> segments;
    };
    const Case cases[] = {
        {"no shift and no note formants", {}, {}, false, {}},
        {"a project shift", {2.0f, 0.0f, 0.0f}, {}, true, {}},
        {"note formants limited to 12",
         {10.0f, 0.0f, 0.0f},
         {{{3}, {5.0f, 0.5f, 1.5f}}},
         true,
         {{33600, 43200, 12.0f, 0.5f, 1.5f}}},
        {"note formants without a project shift",
         {},
         {{{1}, {-3.0f, 1.0f, 0.0f}}},
         true,
         {{4800, 14400, -3.0f, 1.0f, 0.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipRenderContext context = take_context();
        context.formant_settings = c.project;
        context.clip.note_formants = c.notes;
        const ClipRenderPlan plan = plan_of(context);
        ASSERT_EQ(plan.formant.has_value(), c.formant);
        if (!plan.formant) continue;
        EXPECT_EQ(plan.formant->plan.sample_rate, 48000u);
        // The project settings are passed on unchanged next to the segments; the sum with a note's
        // shift is found in the segment alone.
        EXPECT_EQ(plan.formant->settings, c.project);
        EXPECT_EQ(plan.formant->segments, c.segments);
    }

    ClipRenderContext invalid = take_context();
    // A project shift of 13 is refused with a formant fault, unlike the sum of project and note
    // shifts, which is limited to 12.
    invalid.formant_settings.shift_semitones = 13.0f;
    const auto plan = apply_gain_edits(invalid, concurrency::new_cancel_token());
    ASSERT_FALSE(plan);
    EXPECT_TRUE(std::holds_alternative<EngineFault::Formant>(plan.error().value));
}

// Gain, pitch and formant settings are all present, so the empty parts of the plan can come from
// `corrected` alone. The source rate and the clip must still be filled in, because the uncorrected
// clip is rendered from them.
TEST(ClipRenderPlan, UncorrectedAndInvalidSources) {
    ClipRenderContext context = take_context();
    context.clip_context.global.center = 1.0f;
    context.formant_settings.shift_semitones = 3.0f;
    pitch::NoteEdit edit;
    edit.id = {1};
    edit.gain_db = -6.0f;
    context.clip_context.notes = {edit};
    context.corrected = false;
    const ClipRenderPlan plan = plan_of(context);
    EXPECT_TRUE(plan.gain_segments.empty());
    EXPECT_FALSE(plan.formant);
    EXPECT_FALSE(plan.pitch);
    EXPECT_EQ(plan.source_rate, 48000u);
    EXPECT_EQ(plan.context.clip, context.clip);

    struct Case {
        const char* name;
        std::shared_ptr<const pcm::AudioBuffer> decoded;
    };
    // A missing source is reported like a source with rate zero, so both rows expect the same
    // message.
    const Case cases[] = {
        {"zero rate", std::make_shared<const pcm::AudioBuffer>(constant_buffer(10, 0.0f, 0))},
        {"no decoded source", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipRenderContext broken = take_context();
        broken.decoded = c.decoded;
        const auto result = apply_gain_edits(broken, concurrency::new_cancel_token());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), "invalid input: zero source rate");
    }
}

// ---- the gain envelope -------------------------------------------------------------

float raised_cosine(float gain, std::uint64_t d, std::uint64_t m) {
    // Expected gain `d` frames into a ramp of `m` frames: 1 at d = 0 and `gain` at d = m. With
    // gain 0, d = 25 and m = 50 the cosine is 0 and the result 0.5. The product with pi comes
    // first, which keeps `d / m` from being an integer division that would yield 0.
    return 1.0f + (gain - 1.0f) * (0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * d / m));
}

// Ramps lie inside the segment, and their length is the smaller of 6 ms and half the segment.
// Distance is counted from the first frame at the start and from the last frame at the end, so
// both edge frames keep gain 1: in 1000..1100, frames 1049 and 1050 are both 49 frames from their
// edge. A one-frame segment has half length 0, so it gets the full gain at once: 0.8 x 0.5 = 0.4.
TEST(GainEnvelope, RampsAtSegmentEdges) {
    struct Probe {
        std::uint64_t frame;
        float expected;
    };
    struct Case {
        const char* name;
        GainSegment segment;
        float input;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // 100 frames: ramps of 50 frames, never reaching the gain.
        {"short segment ramps over half its length",
         {1000, 1100, 0.0f},
         0.5f,
         {{999, 0.5f},
          {1000, 0.5f},
          {1025, 0.5f * raised_cosine(0.0f, 25, 50)},
          {1049, 0.5f * raised_cosine(0.0f, 49, 50)},
          {1050, 0.5f * raised_cosine(0.0f, 49, 50)},
          {1099, 0.5f},
          {1100, 0.5f}}},
        // 0.006 s at 48000 Hz is 288 frames.
        {"silenced note ramps over 6 ms",
         {1000, 2440, 0.0f},
         0.5f,
         {{1000, 0.5f},
          {1144, 0.5f * raised_cosine(0.0f, 144, 288)},
          {1288, 0.0f},
          {1720, 0.0f},
          {2439 - 144, 0.5f * raised_cosine(0.0f, 144, 288)},
          {2439, 0.5f}}},
        {"a boost is clamped to 1", {0, 2000, 2.0f}, 0.9f, {{1000, 1.0f}, {0, 0.9f}}},
        {"a negative boost is clamped to -1", {0, 2000, 2.0f}, -0.9f, {{1000, -1.0f}}},
        {"a one-frame segment has no ramp", {500, 501, 0.5f}, 0.8f, {{500, 0.4f}, {501, 0.8f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pcm::AudioBuffer buffer = constant_buffer(3000, c.input);
        const std::vector<GainSegment> segments{c.segment};
        // The buffer starts at source frame 0, so the probe frames are also buffer indices.
        apply_gain_envelope(segments, buffer, 0, 48000);
        for (const Probe& p : c.probes) EXPECT_FLOAT_EQ(buffer.samples[p.frame], p.expected) << p.frame;
    }
}

TEST(GainEnvelope, ChannelsAndLayouts) {
    // At 48000 Hz the ramps take 288 frames, so the full gain holds from frame 298 to 1711. The
    // buffers below lie inside that stretch, and every sample must be 0.4 x 0.5 = 0.2.
    const std::vector<GainSegment> segments{{10, 2000, 0.5f}};
    for (const bool planar : {false, true}) {
        SCOPED_TRACE(planar);
        pcm::AudioBuffer buffer = constant_buffer(600, 0.4f, 48000, pcm::ChannelLayout::stereo());
        buffer.planar = planar;
        apply_gain_envelope(segments, buffer, 300, 48000);  // source frames 300..900
        for (std::uint64_t ch = 0; ch < 2; ++ch) {
            for (std::uint64_t i = 0; i < 600; ++i) {
                // Planar buffers store one block of 600 frames per channel, interleaved ones store
                // the channels of a frame side by side.
                const std::size_t at = planar ? ch * 600 + i : i * 2 + ch;
                ASSERT_FLOAT_EQ(buffer.samples[at], 0.2f) << ch << " " << i;
            }
        }
    }
    pcm::AudioBuffer four = constant_buffer(100, 0.4f, 48000, pcm::ChannelLayout::channels(4));
    apply_gain_envelope(segments, four, 500, 48000);
    // Sample 203 is the last channel of buffer frame 50, which is source frame 550.
    EXPECT_FLOAT_EQ(four.samples[4 * 50 + 3], 0.2f);
}

// Applying the envelope to two pieces must give the same samples, bit for bit, as applying it to
// the whole. This holds only if gains depend on the source frame and the segment, not on where a
// piece begins.
TEST(GainEnvelope, PiecesMatchTheWhole) {
    const std::vector<GainSegment> segments{
        {100, 900, 1.5f}, {1000, 1440, 0.0f}, {1440, 1500, 0.25f}, {3000, 6000, 0.7f}};
    std::mt19937 random(20240611);
    // Samples reach 0.8, so the 1.5 segment pushes some past 1 and the clamp is compared as well.
    // The fixed seed keeps the values repeatable.
    std::uniform_real_distribution<float> sample(-0.8f, 0.8f);
    pcm::AudioBuffer whole = constant_buffer(7000, 0.0f, 44100, pcm::ChannelLayout::stereo());
    for (float& s : whole.samples) s = sample(random);
    // Copied before the gains are applied, because the envelope works in place and the pieces must
    // be cut from the untouched samples.
    const pcm::AudioBuffer original = whole;
    constexpr std::uint64_t kStart = 50;
    apply_gain_envelope(segments, whole, kStart, 44100);
    // With the start at 50, the cuts fall at source frames 51 (before the first segment), 110 and
    // 1050 (in opening ramps), 1455 (inside the short segment that touches its neighbor), 4371
    // (full gain) and 7049 (after the last segment).
    for (const std::uint64_t split : {1ull, 60ull, 1000ull, 1405ull, 4321ull, 6999ull}) {
        SCOPED_TRACE(split);
        pcm::AudioBuffer first = pcm::slice_buffer_frames(original, 0, split).value();
        pcm::AudioBuffer second = pcm::slice_buffer_frames(original, split, 7000).value();
        apply_gain_envelope(segments, first, kStart, 44100);
        // The second piece begins `split` frames later in the source; passing `kStart` alone would
        // shift its segments.
        apply_gain_envelope(segments, second, kStart + split, 44100);
        EXPECT_EQ(pcm::concat_buffers({std::move(first), std::move(second)}).value(), whole);
    }
}

// Segments are half open: at frame 200 the second of two touching segments applies, and at 300 the
// gain is back to 1. The lookup returns the plain segment gain without ramps, as frame 199 shows
// with the full 0.5.
TEST(GainEnvelope, LookupsOfSegments) {
    const std::vector<GainSegment> gains{{100, 200, 0.5f}, {200, 300, 0.0f}, {500, 600, 2.0f}};
    struct Case {
        std::uint64_t frame;
        float gain;
    };
    for (const Case c : {Case{0, 1.0f}, Case{100, 0.5f}, Case{199, 0.5f}, Case{200, 0.0f}, Case{300, 1.0f},
                         Case{499, 1.0f}, Case{599, 2.0f}, Case{600, 1.0f}}) {
        SCOPED_TRACE(c.frame);
        EXPECT_FLOAT_EQ(gain_at(gains, c.frame), c.gain);
    }
    EXPECT_FLOAT_EQ(gain_at({}, 10), 1.0f);

    const fx::FormantSettings defaults{1.0f, 0.5f, 0.0f};
    const std::vector<FormantSegment> formants{{100, 200, 3.0f, 1.0f, 2.0f}};
    // Inside a segment its three values replace the defaults entirely; they are not added, because
    // the limited sum was already formed in the plan.
    EXPECT_EQ(formant_at(formants, 150, defaults), (fx::FormantSettings{3.0f, 1.0f, 2.0f}));
    EXPECT_EQ(formant_at(formants, 200, defaults), defaults);
    EXPECT_EQ(formant_at(formants, 99, defaults), defaults);
}

TEST(GainEnvelope, SourceRms) {
    pcm::AudioBuffer stereo = constant_buffer(4, 0.0f, 48000, pcm::ChannelLayout::stereo());
    // The second channel is filled with 9, so reading it by mistake would change the result
    // clearly.
    stereo.samples = {0.5f, 9.0f, -0.5f, 9.0f, 0.5f, 9.0f, 1.0f, 9.0f};
    pcm::AudioBuffer planar = stereo;
    planar.planar = true;
    // The same frames regrouped into one block per channel, so both layouts must give the same
    // RMS.
    planar.samples = {0.5f, -0.5f, 0.5f, 1.0f, 9.0f, 9.0f, 9.0f, 9.0f};
    struct Case {
        const char* name;
        const pcm::AudioBuffer* buffer;
        pcm::FrameRange span;
        float expected;
    };
    const pcm::AudioBuffer empty = constant_buffer(0, 0.0f);
    // Clamping 2..100 leaves frames 2 and 3, whose mean square is (0.25 + 1) / 2 = 0.625. Spans
    // without frames in the buffer return 0, not the NaN that dividing by a zero count would give.
    const Case cases[] = {
        {"first channel of interleaved frames", &stereo, {0, 3}, 0.5f},
        {"first channel block of planar frames", &planar, {0, 3}, 0.5f},
        {"span clamped to the buffer", &stereo, {2, 100}, std::sqrt(0.625f)},
        {"span past the buffer", &stereo, {10, 20}, 0.0f},
        {"empty span", &stereo, {2, 2}, 0.0f},
        {"empty buffer", &empty, {0, 10}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(source_rms(*c.buffer, c.span), c.expected);
    }
}

}  // namespace
}  // namespace engine
