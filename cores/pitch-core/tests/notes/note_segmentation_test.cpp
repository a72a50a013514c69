// Note segmentation: settings; whole-take melodies, vibrato and short runs;
// selections and flux sources; input errors; boundaries of single runs
// (steps, short pieces, onsets, level dips, slow glides, confidence dips).

#include "pitch/notes/note_segmentation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "support/track_fixtures.hpp"

namespace pitch {
namespace {

using testing::cents_above;
using testing::make_track;

// The JSON text in the settings test spells these values out, among them a minimum of 3 frames, a
// change of 75 cents and a re-attack of 7 dB. Expected frames in the tests below depend on them,
// so changing the preset means working those out again.
constexpr NoteSegmentation kSettings = kImportedTakeSegmentation;
// Shared by the tests that run to the end. Cancelling it would stop the later ones, so the
// cancellation check makes a token of its own.
const concurrency::CancelToken kLive = concurrency::new_cancel_token();
constexpr double kBaseHz = 220.0;

// One frame of a synthetic take: cents above 220 Hz (none: unvoiced), level in dBFS.
struct Frame {
    std::optional<double> cents;
    // An initializer that gives only cents yields a voiced frame at a steady level with good
    // confidence, so a test states just what it varies.
    float level_dbfs = -20.0f;
    float confidence = 0.9f;
};

// Level of the unvoiced frames unless said: silence.
constexpr float kSilenceDbfs = -90.0f;

// Fixing the rate at 16000 Hz makes frame k start at source position k x 256 and last 16 ms, which
// the tests use to turn frames into ranges.
PitchTrack track_of(const std::vector<Frame>& frames) {
    PitchTrack track = make_track(frames.size(), 16000, [&](std::size_t k) -> std::optional<float> {
        if (!frames[k].cents) return std::nullopt;
        return cents_above(kBaseHz, *frames[k].cents);
    });
    for (std::size_t k = 0; k < frames.size(); ++k) {
        track.frames[k].level_dbfs = frames[k].level_dbfs;
        if (frames[k].cents) track.frames[k].confidence = frames[k].confidence;
    }
    return track;
}

double cents_of(float hz) { return 1200.0 * std::log2(hz / kBaseHz); }

// The jitter of up to 5 cents either way stays far below the 75 cents of a pitch change. The
// generator is passed by reference, so notes appended in turn get different jitter, while the
// callers' fixed seeds keep a run repeatable.
void append_note(std::vector<Frame>& frames, double cents, std::size_t count, std::mt19937& rng) {
    std::uniform_real_distribution<double> jitter(-5.0, 5.0);
    for (std::size_t k = 0; k < count; ++k) frames.push_back({cents + jitter(rng)});
}

// The level decides what a short gap means: at the level of the notes around it a gap can be
// bridged, in a dip it separates two notes.
void append_unvoiced(std::vector<Frame>& frames, std::size_t count, float level_dbfs = kSilenceDbfs) {
    for (std::size_t k = 0; k < count; ++k) frames.push_back({std::nullopt, level_dbfs});
}

// Success becomes a text as well, so a case can be compared with one EXPECT_EQ and an unexpected
// success shows up in the message.
std::string error_text(const std::expected<NoteSequence, NoteAnalysisError>& result) {
    return result ? std::string("(success)") : result.error().message();
}

TEST(NoteSegmentationSettings, RangesAndKeyText) {
    // Fields left out of a settings initializer take the struct's default values, so the short
    // rows test their own field. The positions follow the order in the JSON text below: length,
    // change, re-attack, fragment, onset back and ahead, transition, run confidence, cut onset,
    // bridge and release.
    struct Case {
        const char* name;
        NoteSegmentation settings;
        bool valid;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Many rows sit on or just past a limit: 2 and 32 frames pass as minimum length, 1 and 33 do
    // not. A release of 0 is accepted although 9.9 is refused, so zero stands apart from the range
    // of 10 to 400. NaN has rows of its own because it compares false with both limits.
    const Case cases[] = {
        {"imported take", kImportedTakeSegmentation, true},
        {"lowest", {2, 30.0f, 2.0f}, true},
        {"highest", {32, 400.0f, 30.0f}, true},
        {"one frame", {1, 75.0f, 7.0f}, false},
        {"33 frames", {33, 75.0f, 7.0f}, false},
        {"change below 30", {3, 29.9f, 7.0f}, false},
        {"change above 400", {3, 400.5f, 7.0f}, false},
        {"change NaN", {3, nan, 7.0f}, false},
        {"attack below 2", {3, 75.0f, 1.9f}, false},
        {"attack above 30", {3, 75.0f, 30.1f}, false},
        {"attack NaN", {3, 75.0f, nan}, false},
        {"the old rules", {3, 75.0f, 7.0f, 0, 0, 0, 0, 0.0f, 0, 0, 0.0f}, true},
        {"longest merging, onset searches and bridges, every run dropped",
         {3, 75.0f, 7.0f, 32, 32, 32, 32, 1.0f, 32, 8, 400.0f},
         true},
        {"narrowest release", {3, 75.0f, 7.0f, 8, 2, 6, 12, 0.75f, 2, 2, 10.0f}, true},
        {"fragment of 33 frames", {3, 75.0f, 7.0f, 33, 2, 6}, false},
        {"onset 33 frames before", {3, 75.0f, 7.0f, 8, 33, 6}, false},
        {"onset 33 frames after", {3, 75.0f, 7.0f, 8, 2, 33}, false},
        {"transition of 33 frames", {3, 75.0f, 7.0f, 8, 2, 6, 33}, false},
        {"run confidence below 0", {3, 75.0f, 7.0f, 8, 2, 6, 12, -0.01f}, false},
        {"run confidence above 1", {3, 75.0f, 7.0f, 8, 2, 6, 12, 1.01f}, false},
        {"run confidence NaN", {3, 75.0f, 7.0f, 8, 2, 6, 12, nan}, false},
        {"cut onset search of 33 frames", {3, 75.0f, 7.0f, 8, 2, 6, 12, 0.75f, 33}, false},
        {"bridge of 9 frames", {3, 75.0f, 7.0f, 8, 2, 6, 12, 0.75f, 2, 9}, false},
        {"release below 10 cents", {3, 75.0f, 7.0f, 8, 2, 6, 12, 0.75f, 2, 2, 9.9f}, false},
        {"release above 400 cents", {3, 75.0f, 7.0f, 8, 2, 6, 12, 0.75f, 2, 2, 400.5f}, false},
        {"release NaN", {3, 75.0f, 7.0f, 8, 2, 6, 12, 0.75f, 2, 2, nan}, false},
    };
    // Ten steady frames make a run at confidence 0.9. Where a run confidence of 1.0 drops it, the
    // result is still a success: finding no notes is not an error.
    const PitchTrack track = track_of(std::vector<Frame>(10, Frame{0.0}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validate_note_segmentation(c.settings).has_value(), c.valid);
        // The analysis checks the settings itself, so a caller that skips the validator still gets
        // a refusal.
        const auto result = analyze_notes_in_selection(track, nullptr, std::nullopt, c.settings, kLive);
        EXPECT_EQ(error_text(result), c.valid ? "(success)"
                                              : "invalid vocal note input: invalid minimum length, pitch-change or "
                                                "attack threshold");
    }
    EXPECT_EQ(note_segmentation_json(kImportedTakeSegmentation),
              R"({"min_note_frames":3,"change_cents":75.0,"reattack_db":7.0,"min_fragment_frames":8,)"
              R"("onset_back_frames":2,"onset_ahead_frames":6,"transition_frames":12,"min_run_confidence":0.75,)"
              R"("cut_onset_frames":2,"bridge_gap_frames":2,"release_cents":45.0})");
    // Eleven different values make swapped fields visible, and they are exact in binary, so the
    // text needs no rounding.
    EXPECT_EQ(note_segmentation_json({12, 82.5f, 6.25f, 0, 1, 2, 3, 0.5f, 4, 5, 60.5f}),
              R"({"min_note_frames":12,"change_cents":82.5,"reattack_db":6.25,"min_fragment_frames":0,)"
              R"("onset_back_frames":1,"onset_ahead_frames":2,"transition_frames":3,"min_run_confidence":0.5,)"
              R"("cut_onset_frames":4,"bridge_gap_frames":5,"release_cents":60.5})");
}

TEST(AnalyzeNotes, MelodyWithReattackGivesFiveNotes) {
    // 0, 200, 400 and 500 cents, then 500 again after a re-attack.
    const double targets[] = {0.0, 200.0, 400.0, 500.0, 500.0};
    struct Case {
        const char* name;
        bool detached;       // unvoiced gaps between notes
        float reattack_dip;  // level dip of the re-attack frame, dB
        float onset_flux;    // flux of the re-attack frame; with a spectrum when nonzero
    };
    // A dip of 12 dB exceeds reattack_db = 7 and cuts alone. A dip of 5 dB does not, and needs the
    // flux of 0.6 against a background of 0.02. The detached notes are separated by gaps of 5
    // frames, more than the 2 that can be bridged.
    const Case cases[] = {
        {"legato, deep dip", false, 12.0f, 0.0f},
        {"legato, shallow dip with a spectral onset", false, 5.0f, 0.6f},
        {"detached", true, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(12);
        std::vector<Frame> frames;
        append_unvoiced(frames, 4);
        std::vector<std::size_t> starts;
        for (std::size_t n = 0; n < 5; ++n) {
            if (n > 0 && c.detached) append_unvoiced(frames, 5);
            // With 4 silent frames in front, the legato starts are 4, 34, 64, 94 and 124; the
            // detached ones lie 35 apart.
            starts.push_back(frames.size());
            append_note(frames, targets[n], 30, rng);
        }
        append_unvoiced(frames, 4);
        // The last two notes share the pitch of 500 cents, so this one frame is what separates
        // them in the legato cases.
        frames[starts[4]].level_dbfs -= c.reattack_dip;
        PitchTrack track = track_of(frames);

        std::expected<NoteSequence, NoteAnalysisError> notes;
        if (c.onset_flux > 0.0f) {
            NoteSpectrum spectrum{{}, std::vector<float>(frames.size(), 0.02f), track.source_frames, 16000, 16000, 256};
            for (const PitchFrame& f : track.frames) spectrum.voiced.push_back(f.pitch.has_value());
            spectrum.flux[starts[4]] = c.onset_flux;
            notes = analyze_notes(track, spectrum, std::nullopt, kSettings, kLive);
        } else {
            notes = analyze_notes_in_selection(track, nullptr, std::nullopt, kSettings, kLive);
        }
        ASSERT_TRUE(notes) << notes.error().message();
        ASSERT_EQ(notes->notes.size(), 5u);
        EXPECT_TRUE(validate_note_sequence(*notes));
        EXPECT_EQ(notes->next_id, 6u);
        EXPECT_EQ(notes->rate, 16000u);
        EXPECT_EQ(notes->source_frames, track.source_frames);
        for (std::size_t n = 0; n < 5; ++n) {
            SCOPED_TRACE(n);
            const Note& note = notes->notes[n];
            EXPECT_EQ(note.id, NoteId{n + 1});
            EXPECT_NEAR(cents_of(note.center), targets[n], 20.0);
            // Each note begins within a frame of where the sung note begins.
            EXPECT_NEAR(static_cast<double>(note.range.start), static_cast<double>(starts[n] * 256), 256.0);
        }
    }
}

// Swings of 120 and 150 cents are wider than change_cents = 75, so a plain step test would cut
// inside the cycles. The run of 125 frames begins after 3 silent ones, which gives the range 3 x
// 256 to 128 x 256.
TEST(AnalyzeNotes, VibratoStaysOneNote) {
    struct Case {
        double hz;
        double swing_cents;  // peak to peak
    };
    const Case cases[] = {{5.0, 120.0}, {6.0, 120.0}, {5.5, 150.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.hz) + " Hz, " + ::testing::PrintToString(c.swing_cents) + " cents");
        std::vector<Frame> frames;
        append_unvoiced(frames, 3);
        for (std::size_t k = 0; k < 125; ++k) {  // 2 s
            frames.push_back(
                {c.swing_cents / 2.0 * std::sin(2.0 * std::numbers::pi * c.hz * static_cast<double>(k) * 0.016)});
        }
        append_unvoiced(frames, 3);
        const auto notes = analyze_notes_in_selection(track_of(frames), nullptr, std::nullopt, kSettings, kLive);
        ASSERT_TRUE(notes) << notes.error().message();
        ASSERT_EQ(notes->notes.size(), 1u);
        EXPECT_EQ(notes->notes[0].range, (FrameRange{3 * 256, 128 * 256}));
    }
}

// A run of min_note_frames = 3 passes on length. A run of 2 passes only if it is confident, with
// the limit between 0.87 and 0.88, and a single frame fails even at 0.95. A min_run_confidence
// above 0 is a second test that length does not outweigh: 40 frames at 0.74 are dropped under
// 0.75, while exactly 0.75 passes.
TEST(AnalyzeNotes, ShortRunsNeedLengthOrConfidence) {
    struct Case {
        const char* name;
        std::size_t frames;
        float confidence;
        float min_run_confidence;
        std::size_t notes;
    };
    const Case cases[] = {
        {"single frame", 1, 0.95f, 0.0f, 0},
        {"two confident frames", 2, 0.88f, 0.0f, 1},
        {"two unsure frames", 2, 0.87f, 0.0f, 0},
        {"three frames", 3, 0.5f, 0.0f, 1},
        {"five frames", 5, 0.5f, 0.0f, 1},
        {"five frames at the lowest run confidence", 5, 0.75f, 0.75f, 1},
        {"five frames below it", 5, 0.74f, 0.75f, 0},
        {"forty frames below it", 40, 0.74f, 0.75f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Frame> frames;
        append_unvoiced(frames, 2);
        // Jumps of 400 cents would invite cuts, but 5 frames are fewer than twice the minimum of
        // 3, so the runs that pass cannot be divided. The 40-frame run yields no note at all.
        for (std::size_t k = 0; k < c.frames; ++k) frames.push_back({k % 2 == 0 ? 0.0 : 400.0});
        append_unvoiced(frames, 2);
        PitchTrack track = track_of(frames);
        for (PitchFrame& f : track.frames) f.confidence = c.confidence;
        NoteSegmentation settings = kSettings;
        settings.min_run_confidence = c.min_run_confidence;
        const auto notes = analyze_notes_in_selection(track, nullptr, std::nullopt, settings, kLive);
        ASSERT_TRUE(notes) << notes.error().message();
        ASSERT_EQ(notes->notes.size(), c.notes);
        EXPECT_EQ(notes->next_id, c.notes + 1);
        if (c.notes == 1) {
            EXPECT_EQ(notes->notes[0].range, (FrameRange{2 * 256, (2 + c.frames) * 256}));
        }
    }
}

TEST(AnalyzeNotes, SelectionCutsNotesAtItsEdges) {
    // The level rises 10 dB at frame 13, inside the onset search of a run
    // starting at frame 11; a run the selection cuts into still starts there.
    std::vector<Frame> frames(40, Frame{0.0});
    for (std::size_t k = 13; k < frames.size(); ++k) frames[k].level_dbfs = -10.0f;
    const PitchTrack track = track_of(frames);
    // The selection starts 5 source frames after frame 10, so frame 11 is the first inside. Its
    // end at 30 x 256 + 7 lies just past the start of frame 30, so frames 11..30 belong to the
    // note, 20 in all. An onset search would have moved the start to 13.
    const auto notes =
        analyze_notes_in_selection(track, nullptr, FrameRange{10 * 256 + 5, 30 * 256 + 7}, kSettings, kLive);
    ASSERT_TRUE(notes) << notes.error().message();
    ASSERT_EQ(notes->notes.size(), 1u);
    // Starts at the first frame at or after the selection; ends at the selection's end.
    EXPECT_EQ(notes->notes[0].range, (FrameRange{11 * 256, 30 * 256 + 7}));
    EXPECT_EQ(notes->notes[0].source_curve.size(), 20u);
}

TEST(AnalyzeNotes, FluxFromTheTakeMatchesTheSpectrumAndCutsReattacks) {
    // A steady 330 Hz tone with a noise burst and a 5 dB dip at frame 30:
    // only the spectral onset makes it a re-attack.
    constexpr std::size_t kFrames = 60;
    std::vector<Frame> frames(kFrames, Frame{cents_of(330.0f)});
    // 5 dB is under reattack_db = 7, so the level alone does not cut.
    frames[30].level_dbfs -= 5.0f;
    const PitchTrack track = track_of(frames);
    pcm::AudioBuffer take{pcm::ChannelLayout::mono(), {}, 16000, false};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.4f, 0.4f);
    // The burst covers 128 samples centred on position 7680, where frame 30 lies. The levels in
    // the track are set by hand above, not measured from this audio; the take serves the flux
    // only.
    for (std::uint64_t q = 0; q < track.source_frames; ++q) {
        const bool burst = q >= 30 * 256 - 64 && q < 30 * 256 + 64;
        take.samples.push_back(burst ? noise(rng)
                                     : static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 330.0 * q / 16000.0)));
    }
    const auto spectrum = analyze_note_spectrum(track, take, kLive);
    ASSERT_TRUE(spectrum);
    for (const std::optional<FrameRange>& selection :
         {std::optional<FrameRange>{}, std::optional(FrameRange{5 * 256 + 1, 55 * 256})}) {
        SCOPED_TRACE(selection ? "selection" : "whole take");
        // The first two calls must agree: one gets a spectrum of the whole take, the other
        // computes the flux from the take itself, also under a selection that starts between two
        // frames. The third has no flux and keeps one note.
        const auto with_spectrum = analyze_notes(track, *spectrum, selection, kSettings, kLive);
        const auto with_take = analyze_notes_in_selection(track, &take, selection, kSettings, kLive);
        const auto without = analyze_notes_in_selection(track, nullptr, selection, kSettings, kLive);
        ASSERT_TRUE(with_spectrum && with_take && without);
        EXPECT_TRUE(notes_equal(with_spectrum->notes, with_take->notes));
        ASSERT_EQ(with_spectrum->notes.size(), 2u);
        // The burst also reaches into the window of frame 31.
        EXPECT_NEAR(static_cast<double>(with_spectrum->notes[1].range.start), 30.0 * 256, 256.0);
        EXPECT_EQ(without->notes.size(), 1u);
    }
}

TEST(AnalyzeNotes, RefusesBadInputWithItsText) {
    const PitchTrack good = track_of(std::vector<Frame>(20, Frame{0.0}));
    NoteSpectrum matching{std::vector<bool>(20, true), std::vector<float>(20, 0.0f), good.source_frames, 16000, 16000,
                          256};
    constexpr const char* kOtherGrid = "invalid vocal note input: note spectrum differs from the pitch track's voiced grid";
    constexpr const char* kOutside = "invalid vocal note input: note analysis selection is outside the source";
    struct Case {
        const char* name;
        // Each case damages copies of a matching track and spectrum, or sets a bad selection. The
        // undamaged pair passes after the loop, so a refusal comes from the change made here. The
        // last case damages both inputs, and its text shows that the track is checked first.
        std::function<void(PitchTrack&, NoteSpectrum&, std::optional<FrameRange>&)> spoil;
        const char* text;
    };
    const Case cases[] = {
        {"voiced flag one frame off", [](PitchTrack&, NoteSpectrum& s, auto&) { s.voiced[7] = false; }, kOtherGrid},
        {"flux one value short", [](PitchTrack&, NoteSpectrum& s, auto&) { s.flux.pop_back(); }, kOtherGrid},
        {"voiced list short", [](PitchTrack&, NoteSpectrum& s, auto&) { s.voiced.pop_back(); }, kOtherGrid},
        {"other source rate", [](PitchTrack&, NoteSpectrum& s, auto&) { s.source_rate = 44100; }, kOtherGrid},
        {"other hop", [](PitchTrack&, NoteSpectrum& s, auto&) { s.analysis_hop = 128; }, kOtherGrid},
        {"other length", [](PitchTrack&, NoteSpectrum& s, auto&) { s.source_frames += 1; }, kOtherGrid},
        {"empty selection", [](PitchTrack&, NoteSpectrum&, auto& r) { r = FrameRange{100, 100}; }, kOutside},
        {"inverted selection", [](PitchTrack&, NoteSpectrum&, auto& r) { r = FrameRange{300, 100}; }, kOutside},
        {"selection past the end", [](PitchTrack& t, NoteSpectrum&, auto& r) { r = FrameRange{0, t.source_frames + 1}; },
         kOutside},
        {"invalid track", [](PitchTrack& t, NoteSpectrum&, auto&) { t.frames[3].confidence = -0.1f; },
         "invalid vocal note input: invalid source pitch track"},
        {"track checked before the spectrum",
         [](PitchTrack& t, NoteSpectrum& s, auto&) {
             t.analysis_hop = 0;
             s.voiced[0] = false;
         },
         "invalid vocal note input: invalid source pitch track"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PitchTrack track = good;
        NoteSpectrum spectrum = matching;
        std::optional<FrameRange> selection;
        c.spoil(track, spectrum, selection);
        EXPECT_EQ(error_text(analyze_notes(track, spectrum, selection, kSettings, kLive)), c.text);
    }
    EXPECT_TRUE(analyze_notes(good, matching, std::nullopt, kSettings, kLive));

    // Errors of the flux computation pass unchanged.
    pcm::AudioBuffer longer{pcm::ChannelLayout::mono(), std::vector<float>(good.source_frames + 1, 0.0f), 16000, false};
    EXPECT_EQ(error_text(analyze_notes_in_selection(good, &longer, std::nullopt, kSettings, kLive)),
              "invalid vocal note input: note spectrum source differs from pitch analysis");

    const auto token = concurrency::new_cancel_token();
    token.cancel();
    EXPECT_EQ(error_text(analyze_notes(good, matching, std::nullopt, kSettings, token)), "note analysis cancelled");
}

TEST(AnalyzeNotes, PassesNoteBuildingErrorsOn) {
    // At 1 Hz every frame sits at source frame 0: the first of two notes
    // ends where it starts and holds no frame.
    std::vector<Frame> frames(10, Frame{0.0});
    frames.insert(frames.end(), 10, Frame{300.0});
    // Even frame 19 lies at 19 x 256 / 16000 = 0.3 s, which is position 0 at 1 Hz.
    PitchTrack track = make_track(frames.size(), 1, [&](std::size_t k) -> std::optional<float> {
        return cents_above(kBaseHz, *frames[k].cents);
    });
    track.source_frames = 10;
    EXPECT_EQ(error_text(analyze_notes_in_selection(track, nullptr, std::nullopt, kSettings, kLive)),
              "invalid vocal note input: note range needs voiced analysis or a manually chosen center");
}

// Boundaries are frame indices that include 0 and the frame count, so two of them mean no cut. The
// minimum of 3 frames holds on both sides of a cut, which is why 5 frames stay whole despite a
// step of 300 cents: 3 + 3 is more than 5.
TEST(PartitionNoteBoundaries, CutsAtStepsAndKeepsTheMinimumLength) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, std::size_t>> plateaus;  // cents, frames
        std::vector<std::size_t> expected;                     // empty: only check the lengths
    };
    const Case cases[] = {
        {"three plateaus", {{0, 20}, {150, 20}, {-100, 20}}, {0, 20, 40, 60}},
        {"short flat plateau between steps", {{0, 20}, {150, 5}, {300, 20}}, {0, 20, 25, 45}},
        {"steps closer than the minimum length", {{0, 20}, {150, 2}, {300, 20}}, {}},
        {"steady", {{0, 30}}, {0, 30}},
        {"run shorter than twice the minimum", {{0, 2}, {300, 3}}, {0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Frame> frames;
        for (const auto& [cents, count] : c.plateaus) frames.insert(frames.end(), count, Frame{cents});
        const PitchTrack track = track_of(frames);
        // The search itself: pieces are not merged afterwards.
        NoteSegmentation unmerged = kSettings;
        // With the usual limit of 8 the 5-frame plateau at 20..25 would be merged away and hide
        // what the search found.
        unmerged.min_fragment_frames = 0;
        const auto boundaries = partition_note_boundaries(track.frames, {}, 0.016f, unmerged, kLive);
        ASSERT_TRUE(boundaries);
        if (!c.expected.empty()) {
            EXPECT_EQ(*boundaries, c.expected);
            continue;
        }
        // The plateau of 2 frames is too short for a note of its own, so there is room for just
        // one cut. Where it falls is left open.
        ASSERT_EQ(boundaries->size(), 3u);
        EXPECT_EQ(boundaries->front(), 0u);
        EXPECT_EQ(boundaries->back(), frames.size());
        for (std::size_t k = 1; k < boundaries->size(); ++k) {
            EXPECT_GE((*boundaries)[k] - (*boundaries)[k - 1], kSettings.min_note_frames);
        }
    }
}

// Pieces shorter than min_fragment_frames = 8 are joined to a neighbour by distance in pitch. At
// 250 cents the passing tone is 250 from the note before and 50 from the one after, so the cut at
// 25 goes. At 100 cents the piece is 100 from the first note and 300 from the last, so the cut at
// 20 goes. Exactly 8 frames is long enough to stay.
TEST(PartitionNoteBoundaries, ShortPiecesJoinTheNeighbourNearerInPitch) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, std::size_t>> plateaus;  // cents, frames
        std::vector<std::size_t> expected;
    };
    const Case cases[] = {
        {"5-frame passing tone joins the nearer following note", {{0, 20}, {250, 5}, {300, 20}}, {0, 20, 45}},
        {"5-frame piece nearer the note before", {{0, 20}, {100, 5}, {400, 20}}, {0, 25, 45}},
        {"notes of 8 frames stay", {{0, 8}, {200, 8}, {400, 8}, {500, 8}}, {0, 8, 16, 24, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Frame> frames;
        for (const auto& [cents, count] : c.plateaus) frames.insert(frames.end(), count, Frame{cents});
        const PitchTrack track = track_of(frames);
        const auto boundaries = partition_note_boundaries(track.frames, {}, 0.016f, kSettings, kLive);
        ASSERT_TRUE(boundaries);
        EXPECT_EQ(*boundaries, c.expected);
    }
}

TEST(PartitionNoteBoundaries, CutsMoveToTheSpectralOnsetNearby) {
    // A step of 300 cents at frame 30; the new vowel's spectral onset lies
    // `onset` frames from it.
    struct Case {
        const char* name;
        std::ptrdiff_t onset;
        std::uint32_t cut_onset_frames;
        std::size_t expected;
    };
    // The search reaches cut_onset_frames to either side of the pitch step: with 2 it covers
    // 28..32, so onsets at 32 and 29 move the cut and one at 33 does not. Zero turns the search
    // off.
    const Case cases[] = {
        {"two frames later", 2, 2, 32},
        {"one frame earlier", -1, 2, 29},
        {"three frames later, out of reach", 3, 2, 30},
        {"two frames later, no search", 2, 0, 30},
    };
    std::vector<Frame> frames(30, Frame{0.0});
    frames.insert(frames.end(), 30, Frame{300.0});
    const PitchTrack track = track_of(frames);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> flux(frames.size(), 0.02f);
        flux[static_cast<std::size_t>(30 + c.onset)] = 0.8f;
        NoteSegmentation settings = kSettings;
        settings.cut_onset_frames = c.cut_onset_frames;
        const auto boundaries = partition_note_boundaries(track.frames, flux, 0.016f, settings, kLive);
        ASSERT_TRUE(boundaries);
        EXPECT_EQ(*boundaries, (std::vector<std::size_t>{0, c.expected, 60}));
    }
}

TEST(PartitionNoteBoundaries, CutsInLevelDipsMoveToWhereTheLevelRises) {
    // A step of 300 cents at frame 30 while the level falls into the
    // consonant before the next syllable, lowest at frame 34, and rises
    // again: the note starts where the level is half way back.
    struct Case {
        const char* name;
        float depth_db;  // below the -20 dBFS around it
        std::uint32_t cut_onset_frames;
        std::size_t expected;
    };
    // The dip counts from 0.55 x 7 = 3.85 dB, so 4 dB moves the cut and 3 dB does not. The move to
    // 36 goes further than the 2 frames of cut_onset_frames, but a value of 0 there turns it off
    // too.
    const Case cases[] = {
        {"a dip of 12 dB", 12.0f, 2, 36},
        {"a dip of 4 dB, above 0.55 x reattack_db", 4.0f, 2, 36},
        {"a dip of 3 dB, below it", 3.0f, 2, 30},
        {"no cut onset moves", 12.0f, 0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Frame> frames(30, Frame{0.0});
        frames.insert(frames.end(), 30, Frame{300.0});
        // The fall reaches the bottom over four frames and climbs back over four.
        const float shape[] = {0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f};
        // The shape lies on frames 31..37 with its bottom at 34. Frame 36 is the first after it
        // with half the dip regained, -26 dBFS for 12 dB; half is relative to the depth, so 4 dB
        // gives the same frame.
        for (std::size_t k = 0; k < std::size(shape); ++k) frames[31 + k].level_dbfs -= shape[k] * c.depth_db;
        NoteSegmentation settings = kSettings;
        settings.cut_onset_frames = c.cut_onset_frames;
        const auto boundaries = partition_note_boundaries(track_of(frames).frames, {}, 0.016f, settings, kLive);
        ASSERT_TRUE(boundaries);
        EXPECT_EQ(*boundaries, (std::vector<std::size_t>{0, c.expected, 60}));
    }
}

TEST(PartitionNoteBoundaries, GlidesTooSlowForTheRampTestAreCut) {
    // Two held notes joined by a straight glide of `frames` frames; 30 frames
    // held on either side.
    struct Case {
        const char* name;
        double interval_cents;
        std::size_t glide_frames;
        std::optional<std::size_t> cut;  // frame of the cut, within one
    };
    // The steps per frame are small, 250 / 10 = 25 cents and 300 / 13 = 23 cents, so no two
    // neighbouring frames differ by 75 cents. The expected cut is the middle of the glide: frames
    // 30..38 give 34, and 30..41 give 36 after rounding up. 60 cents in total is less than
    // change_cents, so nothing is cut.
    const Case cases[] = {
        {"250 cents over 9 frames", 250.0, 9, 34},
        {"250 cents down over 9 frames", -250.0, 9, 34},
        {"300 cents over 12 frames", 300.0, 12, 36},
        {"60 cents over 9 frames, less than change_cents", 60.0, 9, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Frame> frames(30, Frame{0.0});
        for (std::size_t k = 1; k <= c.glide_frames; ++k) {
            frames.push_back({c.interval_cents * static_cast<double>(k) / static_cast<double>(c.glide_frames + 1)});
        }
        frames.insert(frames.end(), 30, Frame{c.interval_cents});
        const auto boundaries = partition_note_boundaries(track_of(frames).frames, {}, 0.016f, kSettings, kLive);
        ASSERT_TRUE(boundaries);
        if (!c.cut) {
            EXPECT_EQ(boundaries->size(), 2u);
            continue;
        }
        ASSERT_EQ(boundaries->size(), 3u);
        EXPECT_NEAR(static_cast<double>((*boundaries)[1]), static_cast<double>(*c.cut), 1.0);
    }
}

TEST(PartitionNoteBoundaries, ConfidenceDipsBetweenSureFramesCut) {
    // One pitch held for 60 frames; the detector's confidence dips around
    // frame 30 (a consonant it does not quite lose).
    struct Case {
        const char* name;
        float sure;                          // confidence away from the dip
        std::vector<float> dip;              // frames 29, 30, ...
        float min_run_confidence;
        std::vector<std::size_t> expected;
    };
    // The cut needs a dip below min_run_confidence between frames the detector is sure of. 0.6 is
    // under 0.75 and 0.8 is not; a surrounding 0.85 does not count as sure, 0.95 does. With the
    // dip on 29..31, the new note starts at 32. A min_run_confidence of 0 leaves nothing to fall
    // below.
    const Case cases[] = {
        {"down to 0.6: cut where the detector is sure again", 0.95f, {0.8f, 0.6f, 0.8f}, 0.75f, {0, 32, 60}},
        {"down to 0.8 only", 0.95f, {0.85f, 0.8f, 0.85f}, 0.75f, {0, 60}},
        {"never sure on either side", 0.85f, {0.8f, 0.6f, 0.8f}, 0.75f, {0, 60}},
        {"dips ignored", 0.95f, {0.8f, 0.6f, 0.8f}, 0.0f, {0, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Frame> frames(60, Frame{0.0, -20.0f, c.sure});
        for (std::size_t k = 0; k < c.dip.size(); ++k) frames[29 + k].confidence = c.dip[k];
        NoteSegmentation settings = kSettings;
        settings.min_run_confidence = c.min_run_confidence;
        const auto boundaries = partition_note_boundaries(track_of(frames).frames, {}, 0.016f, settings, kLive);
        ASSERT_TRUE(boundaries);
        EXPECT_EQ(*boundaries, c.expected);
    }
}

// Small sung contours, without audio: the notes a singer would name, as
// their centres in cents above 220 Hz and their first frames.
TEST(AnalyzeNotes, SungContoursGiveTheNotesASingerNames) {
    struct Expected {
        double cents;
        std::size_t first_frame;
        std::optional<std::size_t> end_frame = std::nullopt;  // checked where given
    };
    struct Case {
        const char* name;
        std::vector<Frame> frames;
        std::vector<Expected> notes;
    };
    // One generator runs through all contours, so adding or reordering one that draws jitter
    // changes the jitter of those after it.
    std::mt19937 rng(150);
    std::vector<Case> cases;
    {
        // 300 ms of breath between two notes, the second a tone higher.
        std::vector<Frame> f;
        append_note(f, 0.0, 30, rng);
        // 19 frames of 16 ms are 304 ms, and the second note starts at 30 + 19 = 49.
        append_unvoiced(f, 19);
        append_note(f, 200.0, 30, rng);
        cases.push_back({"a breath between two notes", f, {{0.0, 0, 30}, {200.0, 49, 79}}});
    }
    {
        // A held note released with a 130 ms fall of a major third.
        std::vector<Frame> f;
        append_note(f, 0.0, 30, rng);
        // The fall reaches -400 cents over frames 30..37. The expected end is 30, so these frames
        // belong to no note and do not pull the center down.
        for (std::size_t k = 1; k <= 8; ++k) f.push_back({-50.0 * static_cast<double>(k)});
        cases.push_back({"a fall at a phrase's end", f, {{0.0, 0, 30}}});
    }
    {
        // The detector jumps an octave up for the last 4 frames of a held note.
        std::vector<Frame> f;
        append_note(f, 0.0, 40, rng);
        // 4 frames are fewer than min_fragment_frames = 8, so the flicker cannot stand as a note.
        append_note(f, 1200.0, 4, rng);
        cases.push_back({"an octave flicker at a note's end", f, {{0.0, 0}}});
    }
    {
        // Six notes of 144 ms each, legato.
        std::vector<Frame> f;
        const double run[] = {0.0, 200.0, 400.0, 500.0, 700.0, 900.0};
        // 9 frames are just over the fragment limit of 8, so no note of the run may be merged
        // away.
        for (const double c : run) append_note(f, c, 9, rng);
        cases.push_back(
            {"a fast run of short notes", f, {{0.0, 0}, {200.0, 9}, {400.0, 18}, {500.0, 27}, {700.0, 36}, {900.0, 45}}});
    }
    {
        // Two held notes joined by a 100 ms glide of a fourth.
        std::vector<Frame> f;
        append_note(f, 0.0, 30, rng);
        // The glide fills frames 30..35. The first note is expected to end where it begins, the
        // second to start at its middle, 33.
        for (std::size_t k = 1; k <= 6; ++k) f.push_back({500.0 * static_cast<double>(k) / 7.0});
        append_note(f, 500.0, 30, rng);
        cases.push_back({"a glide between two notes", f, {{0.0, 0, 30}, {500.0, 33}}});
    }
    {
        // 1.5 s at 5.5 Hz, 100 cents from crest to trough.
        std::vector<Frame> f;
        for (std::size_t k = 0; k < 94; ++k) {
            f.push_back({50.0 * std::sin(2.0 * std::numbers::pi * 5.5 * 0.016 * static_cast<double>(k))});
        }
        cases.push_back({"vibrato of 100 cents", f, {{0.0, 0}}});
    }
    {
        // A fifth up, reached by a 160 ms scoop from a fourth up.
        std::vector<Frame> f;
        append_note(f, 0.0, 30, rng);
        // The scoop climbs from 300 to 660 cents and counts as part of the second note, which
        // therefore starts at 30. Its center stays at 700: of its 40 frames only 10 belong to the
        // scoop, so the median falls among the held ones.
        for (std::size_t k = 0; k < 10; ++k) f.push_back({300.0 + 40.0 * static_cast<double>(k)});
        append_note(f, 700.0, 30, rng);
        cases.push_back({"a scoop into a note", f, {{0.0, 0}, {700.0, 30}}});
    }
    {
        // A 160 ms voiced breath the detector half believes, between two notes.
        std::vector<Frame> f;
        append_note(f, 0.0, 30, rng);
        append_unvoiced(f, 6);
        // At 0.6 the breath lies under the run confidence of 0.75 and gives no note. The next one
        // starts at 30 + 6 + 10 + 6 = 52.
        for (std::size_t k = 0; k < 10; ++k) f.push_back({900.0 + 40.0 * static_cast<double>(k % 3), -50.0f, 0.6f});
        append_unvoiced(f, 6);
        append_note(f, 200.0, 30, rng);
        cases.push_back({"a breath the detector half believes", f, {{0.0, 0}, {200.0, 52}}});
    }
    {
        // The detector loses 32 ms of a held vowel; the level stays.
        std::vector<Frame> f;
        append_note(f, 0.0, 30, rng);
        // Two frames are as many as bridge_gap_frames allows, so at an even level the two halves
        // become one note.
        append_unvoiced(f, 2, -20.0f);
        append_note(f, 0.0, 30, rng);
        cases.push_back({"a 30 ms dropout inside a held note", f, {{0.0, 0}}});
    }
    {
        // The same gap where the level dips 20 dB: a consonant.
        std::vector<Frame> f;
        append_note(f, 0.0, 30, rng);
        append_unvoiced(f, 2, -40.0f);
        append_note(f, 0.0, 30, rng);
        cases.push_back({"a consonant between two notes of one pitch", f, {{0.0, 0}, {0.0, 32}}});
    }
    {
        // The same gap at a steady level, the detector unsure on both sides:
        // the note sung again.
        std::vector<Frame> f;
        append_note(f, 0.0, 28, rng);
        // The gap is again 2 frames at -20 dBFS, on frames 30 and 31, so only the confidence
        // falling to 0.6 on both sides keeps it from being bridged. The second note starts right
        // after it, at 32.
        for (const float confidence : {0.8f, 0.6f}) f.push_back({0.0, -20.0f, confidence});
        append_unvoiced(f, 2, -20.0f);
        for (const float confidence : {0.6f, 0.8f}) f.push_back({0.0, -20.0f, confidence});
        append_note(f, 0.0, 28, rng);
        cases.push_back({"a note sung again at one pitch", f, {{0.0, 0}, {0.0, 32}}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Frame>& frames = c.frames;
        const PitchTrack track = track_of(frames);
        const auto notes = analyze_notes_in_selection(track, nullptr, std::nullopt, kSettings, kLive);
        ASSERT_TRUE(notes) << notes.error().message();
        ASSERT_EQ(notes->notes.size(), c.notes.size());
        for (std::size_t k = 0; k < c.notes.size(); ++k) {
            // Centres within 20 cents: the median of frames jittered by 5 cents,
            // or of a vibrato's even swing.
            EXPECT_NEAR(cents_of(notes->notes[k].center), c.notes[k].cents, 20.0) << "note " << k;
            // Starts within two frames: a glide's midpoint or the onset search.
            const auto first = static_cast<double>(frames_before(track, notes->notes[k].range.start));
            EXPECT_NEAR(first, static_cast<double>(c.notes[k].first_frame), 2.0) << "note " << k;
            if (const auto end = c.notes[k].end_frame) {
                EXPECT_NEAR(static_cast<double>(frames_before(track, notes->notes[k].range.end)),
                            static_cast<double>(*end), 1.0)
                    << "note " << k;
            }
        }
    }
}

// One cycle lasts 1 / (3.6 x 0.016) = 17.4 frames, so the pitch crosses 300 cents in under 9
// frames, much like a glide between two notes. The 130 frames hold about 7.5 cycles.
TEST(PartitionNoteBoundaries, SlowWideVibratoIsNotCutInside) {
    // 3.6 Hz swinging 300 cents: every half swing scores as a pitch change
    // unless the vibrato is recognised. The run's ends lie outside any full
    // cycle and may still be cut.
    std::vector<Frame> frames;
    for (std::size_t k = 0; k < 130; ++k) {
        frames.push_back({150.0 * std::sin(2.0 * std::numbers::pi * 3.6 * static_cast<double>(k) * 0.016)});
    }
    const PitchTrack track = track_of(frames);
    const auto boundaries = partition_note_boundaries(track.frames, {}, 0.016f, kSettings, kLive);
    ASSERT_TRUE(boundaries);
    for (std::size_t b : *boundaries) {
        // The first and last boundaries, 0 and 130, pass this test too; only a cut in 20..110
        // fails.
        EXPECT_TRUE(b < 20 || b > 110) << b;
    }
}

}  // namespace
}  // namespace pitch
