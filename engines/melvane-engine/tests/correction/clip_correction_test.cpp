// Sections: removed note regions; the pitch contour (stride, removed regions,
// gaps); marker, reference and voice views; note targets; the whole clip
// through prepare_clip_correction.

#include "engine/correction/clip_correction.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "correction/correction_fixtures.hpp"
#include "engine/service/engine_service.hpp"
#include "render/fixtures/render_fixtures.hpp"

namespace engine {
namespace {

namespace fixtures = correction_fixtures;

using fixtures::hz_of_midi;
using fixtures::make_note;
using fixtures::sequence_of;

// This is the A4 that hz_of_midi in the fixtures assumes, so a frequency built from MIDI 60 reads
// back as 60.
constexpr double kA4 = 440.0;

// Point i sits at frame i * hop and is voiced at 440 Hz, which reads as MIDI 69. At the 1000
// frames per second used below, the default hop is 10 ms.
std::vector<pitch::PitchPoint> voiced_points(std::size_t count, std::uint64_t hop = 10) {
    std::vector<pitch::PitchPoint> points;
    for (std::size_t i = 0; i < count; ++i) points.push_back({i * hop, 440.0f});
    return points;
}

// Own notes are compared with the analysis notes by frame range, not by id: a stretch that an
// analysis note covers and no own note covers is reported if it has at least 440 frames.
TEST(RemovedNoteRegions, UncoveredPartsOf440FramesOrMore) {
    const auto n = [](std::uint64_t id, std::uint64_t start, std::uint64_t end) {
        return make_note(id, start, end, 440.0f);
    };
    // The lengths are 440, 439 and 2000 frames, so notes 1 and 2 sit on either side of the limit.
    const std::vector<pitch::Note> analysis{n(1, 1000, 1440), n(2, 2000, 2439), n(3, 3000, 5000)};
    struct Case {
        const char* name;
        std::optional<std::vector<pitch::Note>> own;
        std::vector<pitch::FrameRange> expected;
    };
    // No own notes (nullopt) means nothing was removed, while an empty own list means that the
    // whole analysis was. In the shortened case, 3500..4000 and 4200..4500 leave three pieces of
    // 3000..5000: 500, 200 and 500 frames, and the middle one is too short to report. Two
    // neighbours meeting at 1200 together cover 1000..1440.
    const Case cases[] = {
        {"no own notes", std::nullopt, {}},
        {"own notes equal to the analysis", analysis, {}},
        {"a deleted note of 440 frames, one of 439", std::vector{n(3, 3000, 5000)}, {{1000, 1440}}},
        {"no own note left", std::vector<pitch::Note>{}, {{1000, 1440}, {3000, 5000}}},
        {"a shortened note leaves its uncovered parts",
         std::vector{n(1, 1000, 1440), n(2, 2000, 2439), n(4, 3500, 4000), n(5, 4200, 4500)},
         {{3000, 3500}, {4500, 5000}}},
        {"a note covered by two neighbours", std::vector{n(1, 900, 1200), n(4, 1200, 1500), n(3, 3000, 5000)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<pitch::NoteSequence> own;
        if (c.own) own = sequence_of(1000, 10000, *c.own);
        EXPECT_EQ(removed_note_regions(own, analysis), c.expected);
    }
    EXPECT_TRUE(removed_note_regions(sequence_of(1000, 10000, {}), {}).empty());
}

// Long contours are thinned, but the last point must survive so that the contour still reaches its
// end. With 2800 points, every second one gives 1400 records ending at index 2798, and index 2799
// is added: 1401. With 2801 points the stride itself lands on the last index, so nothing is added.
TEST(PitchContour, StrideKeepsTheLastPoint) {
    struct Case {
        std::size_t points;
        std::size_t records;
        std::uint64_t second_position;
    };
    const Case cases[] = {{2800, 1401, 20}, {2801, 1401, 20}, {2802, 1402, 20}, {1399, 1399, 10},
                          {1400, 1400, 10}, {1, 1, 0},        {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        // The map is longer than the furthest point (frame 28010), so no record is lost for lying
        // outside it.
        const ProjectClockPlacement placement{resample::identity_time_map(100000), 0.0, 1000};
        const auto contour = build_pitch_contour(voiced_points(c.points), {}, placement, kA4);
        ASSERT_EQ(contour.size(), c.records);
        if (c.records == 0) continue;
        if (c.records > 1) {
            EXPECT_DOUBLE_EQ(contour[1].time, c.second_position / 1000.0);
        }
        EXPECT_DOUBLE_EQ(contour.back().time, (c.points - 1) * 10 / 1000.0);
        EXPECT_EQ(contour.back().voiced, 1u);
        EXPECT_FLOAT_EQ(contour.back().pitch, 69.0f);
        EXPECT_FLOAT_EQ(contour.back().weight, 1.0f);
    }
}

// Removed and unvoiced points stay in the contour as records with voiced 0 and weight 0, so the
// record count still equals the point count.
TEST(PitchContour, RemovedRegionsAndUnvoicedPointsCarryNoWeight) {
    std::vector<pitch::PitchPoint> points = voiced_points(6, 100);  // 0, 100, ..., 500
    points[1].pitch.reset();
    // Ranges are half-open: the point at 200 is silenced and the one at 300 is not. The second
    // range catches the point at 400, although it is shorter than 440 frames.
    const std::vector<pitch::FrameRange> removed{{200, 300}, {400, 440}};
    const ProjectClockPlacement placement{resample::identity_time_map(1000), 2.0, 1000};
    const auto contour = build_pitch_contour(points, removed, placement, kA4);
    ASSERT_EQ(contour.size(), 6u);
    const std::vector<std::uint32_t> voiced{1, 0, 0, 1, 0, 1};
    for (std::size_t i = 0; i < contour.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(contour[i].voiced, voiced[i]);
        EXPECT_FLOAT_EQ(contour[i].weight, voiced[i] ? 1.0f : 0.0f);
        EXPECT_DOUBLE_EQ(contour[i].time, 2.0 + i * 0.1);
    }
}

// Where the time map jumps or drops points, one extra record of zero weight is inserted 0.0001 s
// after the last point before the break, separating the two sides.
TEST(PitchContour, GapRecordsAtCutsAndUnmappedPoints) {
    struct Case {
        const char* name;
        std::vector<resample::WarpMarker> markers;
        std::size_t gap_after;  // index of the record the gap follows
        double gap_time;
        double next_time;
    };
    // Points lie at 0, 100, ..., 2900, so record 9 is source 900 at 0.9 s in both cases. In the
    // first, source 1000 takes the later of its two render positions and the contour resumes at
    // 1.5 s. In the second, the points from 1000 up to the end of the collapsed span have no
    // place, and source 2000 resumes at 1.0 s.
    const Case cases[] = {
        // Source 1000 is held from render 1000 to 1500.
        {"two markers at one source position", {{0, 0}, {1000, 1000}, {1000, 1500}, {3000, 3500}}, 9, 0.9001, 1.5},
        // Source 1000..2000 collapses onto render 1000.
        {"points that do not map", {{0, 0}, {1000, 1000}, {2000, 1000}, {3000, 2000}}, 9, 0.9001, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProjectClockPlacement placement{resample::time_map_from_markers(c.markers).value(), 0.0, 1000};
        const auto contour = build_pitch_contour(voiced_points(30, 100), {}, placement, kA4);
        // The input is fully voiced and nothing is removed, so a record of zero weight can only be
        // an inserted gap.
        std::size_t gaps = 0;
        for (const ContourPoint& p : contour) gaps += p.weight == 0.0f ? 1 : 0;
        EXPECT_EQ(gaps, 1u);
        ASSERT_GT(contour.size(), c.gap_after + 2);
        const ContourPoint& gap = contour[c.gap_after + 1];
        EXPECT_EQ(gap.voiced, 0u);
        EXPECT_FLOAT_EQ(gap.weight, 0.0f);
        EXPECT_NEAR(gap.time, c.gap_time, 1e-12);
        EXPECT_DOUBLE_EQ(contour[c.gap_after].time, 0.9);
        EXPECT_DOUBLE_EQ(contour[c.gap_after + 2].time, c.next_time);
    }
}

TEST(ClipViews, WarpMarkersAndReferenceSegments) {
    // The first and last markers are the ends of the map and get no view; the inner ones keep
    // their index in the map. Both times include the clip start: marker 1 has source 0.5 + 1.0 =
    // 1.5 s and render 0.5 + 1.2 = 1.7 s.
    const auto map = resample::time_map_from_markers({{0, 0}, {1000, 1200}, {2000, 2000}, {3000, 3000}}).value();
    const auto markers = warp_marker_views(map, 1000, 0.5);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0], (WarpMarkerView{1, 1.5, 1.7}));
    EXPECT_EQ(markers[1], (WarpMarkerView{2, 2.5, 2.5}));
    EXPECT_TRUE(warp_marker_views(resample::identity_time_map(3000), 1000, 0.0).empty());

    Clip clip;
    const std::vector<pitch::Note> notes{make_note(1, 100, 500, 440.0f), make_note(2, 600, 900, 440.0f),
                                         make_note(3, 950, 990, 440.0f)};
    const ProjectClockPlacement placement{resample::identity_time_map(1000), 1.0, 1000};
    EXPECT_TRUE(build_reference_view(clip, notes, placement, kA4).empty());

    // The reference observation exists only if ref_hz is given. It shares the recording's span,
    // and its id is offset by 100 to keep it apart from the note ids.
    const auto match = [](std::uint64_t id, std::uint64_t start, std::uint64_t end, std::optional<float> ref_hz,
                          std::optional<std::int16_t> octave, pitch::MatchStatus status) {
        pitch::ReferenceMatch m;
        m.recording = {{id}, {start, end}, 440.0f, 1.0f};
        if (ref_hz) m.reference = pitch::MelodyObservation{{id + 100}, {start, end}, *ref_hz, 1.0f};
        m.octave_shift = octave;
        m.status = status;
        return m;
    };
    pitch::SavedAlignment alignment;
    // Two of the six matches become segments, in list order. The span comes from the match itself:
    // the fifth names note 3, which is inside the map, but its own span 1000..1100 is not. An
    // octave shift of -1 takes reference pitch 60 to 48, and a missing shift leaves 65 as it is.
    alignment.matches = {
        match(1, 100, 500, hz_of_midi(60), std::int16_t{-1}, pitch::MatchStatus::Matched),
        match(2, 600, 900, std::nullopt, std::nullopt, pitch::MatchStatus::Unmatched),  // no reference
        match(3, 950, 990, 0.0f, std::nullopt, pitch::MatchStatus::Manual),             // no MIDI pitch
        match(4, 100, 200, hz_of_midi(62), std::nullopt, pitch::MatchStatus::Matched),  // not a note of the clip
        match(3, 1000, 1100, hz_of_midi(62), std::nullopt, pitch::MatchStatus::LowConfidence),  // past the map
        match(2, 600, 900, hz_of_midi(65), std::nullopt, pitch::MatchStatus::LowConfidence),
    };
    clip.reference_alignment = alignment;
    const auto segments = build_reference_view(clip, notes, placement, kA4);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_DOUBLE_EQ(segments[0].start, 1.1);
    EXPECT_DOUBLE_EQ(segments[0].end, 1.5);
    EXPECT_NEAR(segments[0].pitch, 48.0f, 1e-4);
    EXPECT_EQ(segments[0].status, pitch::MatchStatus::Matched);
    EXPECT_NEAR(segments[1].pitch, 65.0f, 1e-4);
    EXPECT_EQ(segments[1].status, pitch::MatchStatus::LowConfidence);
}

pitch::VoiceSpec fixed_voice(std::uint64_t id, std::int8_t semitones, bool mute, bool solo,
                             std::int64_t offset_frames = 0) {
    pitch::VoiceSpec voice;
    voice.id = id;
    voice.asset = fixtures::take_asset().id.uuid;
    voice.mode.value = pitch::VoiceMode::Fixed{semitones};
    voice.settings.mix.mute = mute;
    voice.settings.mix.solo = solo;
    voice.settings.offset_frames = offset_frames;
    return voice;
}

// Mute beats solo, and one solo anywhere silences the voices without it. A muted solo still counts
// as a solo, so in the last case the unmuted second voice is silent too. Silent voices keep their
// view, and labels count from 1 by position.
TEST(ClipViews, VoicesAudibleUnderMuteAndSolo) {
    const pitch::NoteSequence notes = fixtures::take_notes();
    const pitch::PitchCurve contour = fixtures::curve_over(notes, 480);
    const ProjectClockPlacement placement{resample::identity_time_map(fixtures::kTakeFrames), 0.0, fixtures::kTakeRate};
    struct Case {
        const char* name;
        std::vector<pitch::VoiceSpec> voices;
        std::vector<bool> audible;
    };
    const Case cases[] = {
        {"a muted and a soloed voice",
         {fixed_voice(1, 3, true, false), fixed_voice(2, 4, false, true), fixed_voice(3, 7, false, false)},
         {false, true, false}},
        {"no solo: every unmuted voice",
         {fixed_voice(1, 3, true, false), fixed_voice(2, 4, false, false), fixed_voice(3, 7, false, false)},
         {false, true, true}},
        {"a muted solo is silent", {fixed_voice(1, 3, true, true), fixed_voice(2, 4, false, false)}, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip;
        clip.voices = c.voices;
        const auto views = build_voice_views(clip, notes, contour, placement, kA4, concurrency::new_cancel_token());
        ASSERT_TRUE(views) << views.error().message();
        ASSERT_EQ(views->size(), c.audible.size());
        for (std::size_t i = 0; i < views->size(); ++i) {
            EXPECT_EQ((*views)[i].audible, c.audible[i]) << i;
            EXPECT_EQ((*views)[i].label, "Voice " + std::to_string(i + 1));
            EXPECT_EQ((*views)[i].voice_id, c.voices[i].id);
        }
    }
}

TEST(ClipViews, VoiceSegmentsFollowTheLeadNotesWithTheOffset) {
    const pitch::NoteSequence notes = fixtures::take_notes();
    const pitch::PitchCurve contour = fixtures::curve_over(notes, 480);
    const ProjectClockPlacement placement{resample::identity_time_map(fixtures::kTakeFrames), 0.0, fixtures::kTakeRate};
    Clip clip;
    clip.voices = {fixed_voice(1, 3, false, false, -9600)};  // 0.2 s early
    const auto views = build_voice_views(clip, notes, contour, placement, kA4, concurrency::new_cancel_token());
    ASSERT_TRUE(views) << views.error().message();
    const auto& segments = (*views)[0].segments;
    ASSERT_EQ(segments.size(), 3u);
    // The first note starts at 0.1 s and is cut at 0.
    EXPECT_DOUBLE_EQ(segments[0].start, 0.0);
    EXPECT_NEAR(segments[0].end, 0.3 - 0.2, 1e-12);
    EXPECT_NEAR(segments[0].pitch, 60.0f, 0.01);  // A3 + 3 semitones
    EXPECT_NEAR(segments[1].start, 0.4 - 0.2, 1e-12);
    EXPECT_NEAR(segments[2].pitch, 67.0f, 0.01);

    // Cancellation inside the voice stage comes back as that stage's fault, not as an empty list.
    auto token = concurrency::new_cancel_token();
    token.cancel();
    const auto cancelled = build_voice_views(clip, notes, contour, placement, kA4, token);
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(std::holds_alternative<EngineFault::Harmony>(cancelled.error().value));
}

// With neither rules nor regions the result is an empty list and not an error. With rules, each of
// the three notes gets a target even without a known key; note 2 is already on C4, so it is tuned
// to its own pitch.
TEST(NoteTargets, NoneWithoutRulesOrRegions) {
    const pitch::NoteSequence notes = fixtures::take_notes();
    const tonality::KeyEstimate no_key;
    const auto none = assign_note_targets(notes, no_key, std::nullopt, {}, kA4);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    const auto ruled = assign_note_targets(notes, no_key, harmony::default_target_rules(), {}, kA4);
    ASSERT_TRUE(ruled);
    ASSERT_EQ(ruled->size(), 3u);
    EXPECT_EQ((*ruled)[1].note, pitch::NoteId{2});
    EXPECT_EQ((*ruled)[1].target.kind, pitch::Target::Kind::Tune);
    EXPECT_NEAR((*ruled)[1].target.frequency_hz, hz_of_midi(60), 1e-3);
}

// ---- the whole clip ----------------------------------------------------------------

struct Session {
    Project project = fixtures::take_project();
    // Held apart from the project so that a test can replace or drop it without touching the clip.
    std::shared_ptr<const AnalysisResult> analysis = fixtures::take_analysis();

    // The project is copied at the time of the call, so changes must be made before it. The
    // analysis is filed under the take's asset id even when it is null.
    SessionSnapshot snapshot() const {
        SessionSnapshot s;
        s.project = std::make_shared<const Project>(project);
        s.analyses[fixtures::take_asset().id] = analysis;
        return s;
    }
    Clip& clip() { return project.tracks[0].clips[0]; }
};

// Looks the clip up by the id it has now, so a test that changes the id has to call
// prepare_clip_correction itself. Without an overview, note levels come from confidence.
std::expected<ClipCorrection, EngineFault> correction_of(const Session& session,
                                                         const WaveformOverview* overview = nullptr) {
    static const auto engine = testing::engine_reporting(1);
    return prepare_clip_correction(*engine, session.snapshot(), session.project.tracks[0].clips[0].id, overview,
                                   concurrency::new_cancel_token());
}

TEST(ClipCorrectionData, DescribesTheClipOnTheProjectClock) {
    Session session;
    session.clip().position = 24000;  // 0.5 s
    const auto data = correction_of(session);
    ASSERT_TRUE(data) << data.error().message();
    EXPECT_EQ(data->project_rate, 48000u);
    EXPECT_EQ(data->asset_rate, fixtures::kTakeRate);
    EXPECT_DOUBLE_EQ(data->duration_seconds, 1.5);
    ASSERT_EQ(data->notes.size(), 3u);
    EXPECT_DOUBLE_EQ(data->notes[0].start_seconds, 0.6);
    EXPECT_NEAR(data->notes[1].detected_pitch, 60.0f, 1e-4);
    // 48000 / 480 = 100 points, too few to be thinned, and an identity map adds no gap records.
    EXPECT_EQ(data->detected_contour.size(), 100u);  // one point per 480 frames
    EXPECT_DOUBLE_EQ(data->detected_contour.front().time, 0.5);
    // Default settings: the target contour is the detected one.
    EXPECT_EQ(data->target_contour, data->detected_contour);
    EXPECT_TRUE(data->voices.empty());
    EXPECT_TRUE(data->warp_markers.empty());
    // The project's center is 0: whatever the key's targets, nothing is corrected.
    for (const NoteView& view : data->notes) EXPECT_FLOAT_EQ(view.correction_cents, 0.0f);
}

TEST(ClipCorrectionData, TheOverviewGivesLevelsAndLeveling) {
    // Notes at peaks 0.1, 0.8 and 0.8 of a square wave.
    pcm::AudioBuffer take;
    take.sample_rate = fixtures::kTakeRate;
    take.samples.assign(fixtures::kTakeFrames, 0.0f);
    const float peaks[] = {0.1f, 0.8f, 0.8f};
    const pitch::NoteSequence notes = fixtures::take_notes();
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::uint64_t f = notes.notes[i].range.start; f < notes.notes[i].range.end; ++f) {
            // Alternating full-swing samples give a signal whose peak and RMS are both peaks[i],
            // so either measure ranks the notes alike.
            take.samples[f] = (f % 2 ? 1.0f : -1.0f) * peaks[i];
        }
    }
    const auto overview = compute_waveform_peaks(take, 480);
    ASSERT_TRUE(overview) << overview.error().message();
    Session session;
    session.project.correction.leveling = 1.0f;
    const auto data = correction_of(session, &*overview);
    ASSERT_TRUE(data) << data.error().message();
    ASSERT_EQ(data->notes.size(), 3u);
    // 24 points show that the envelope was read from the overview; the fallback has 4.
    for (const NoteView& view : data->notes) EXPECT_EQ(view.envelope.size(), 24u);
    // Full level at the overview's own peak; the quiet note is raised towards it.
    EXPECT_FLOAT_EQ(data->notes[1].loudness, 1.0f);
    EXPECT_LT(data->notes[0].loudness, 0.5f);
    EXPECT_GT(data->notes[0].leveling_db, 1.0f);
    // The middle one of the three loudness values is already full level, so a negative gain for a
    // loud note means that leveling aims somewhat below full level.
    EXPECT_LT(data->notes[1].leveling_db, 0.0f);
    EXPECT_FLOAT_EQ(data->notes[1].envelope[12], 1.0f);
}

// The map now ends at frame 4800, where the first note begins. The 0.1 s clip is still reported
// with the minimum duration of 0.25 s.
TEST(ClipCorrectionData, ShortClipsLastAQuarterSecond) {
    Session session;
    session.clip().time_map = resample::identity_time_map(4800);  // 0.1 s
    const auto data = correction_of(session);
    ASSERT_TRUE(data) << data.error().message();
    EXPECT_DOUBLE_EQ(data->duration_seconds, 0.25);
}

// Turning automatic tuning off does not stop the views from showing what the rules would do: with
// center at 1 the note's full 30 cents are corrected.
TEST(ClipCorrectionData, TargetsAreComputedWithAutomaticTuningOff) {
    Session session;
    session.project.tuning.automatic = false;
    session.project.tuning.rules = harmony::default_target_rules();
    session.project.correction.center = 1.0f;
    // Note 2 sits 30 cents above C4.
    pitch::NoteSequence notes = fixtures::take_notes();
    notes.notes[1].center = hz_of_midi(60.3);
    // The track is rebuilt from the changed notes, so the contour inside note 2 also lies at 60.3.
    session.analysis = fixtures::take_analysis(notes);
    const auto data = correction_of(session);
    ASSERT_TRUE(data) << data.error().message();
    ASSERT_EQ(data->notes.size(), 3u);
    EXPECT_NEAR(data->notes[1].correction_cents, -30.0f, 1e-2);  // f32 frequencies
    // The target contour is pulled onto C4 inside the note.
    const ContourPoint& inside = data->target_contour[50];  // frame 24000
    EXPECT_EQ(inside.voiced, 1u);
    EXPECT_NEAR(inside.pitch, 60.0f, 1e-3);
    // Correction leaves the detected contour alone; only the target contour moves.
    EXPECT_NEAR(data->detected_contour[50].pitch, 60.3f, 1e-3);
}

// The analysis keeps three notes while the clip has two. The 9600 frames of the missing one count
// as a removed region, which silences their contour points without dropping them.
TEST(ClipCorrectionData, DeletedNotesMuteTheContour) {
    Session session;
    pitch::NoteSequence own = fixtures::take_notes();
    own.notes.erase(own.notes.begin() + 1);  // frames 19200..28800
    session.clip().notes = own;
    const auto data = correction_of(session);
    ASSERT_TRUE(data) << data.error().message();
    EXPECT_EQ(data->notes.size(), 2u);
    for (const ContourPoint& p : data->detected_contour) {
        // Time converts straight back to source frames because this clip starts at 0 with an
        // identity map.
        const double frame = p.time * 48000.0;
        if (frame >= 19200 && frame < 28800) {
            EXPECT_EQ(p.voiced, 0u) << p.time;
        }
    }
    EXPECT_EQ(data->detected_contour[10].voiced, 1u);  // frame 4800, the first note
}

// Each case takes away one of the three things the lookup needs and leaves the other two in place,
// so the message names the missing one.
TEST(ClipCorrectionData, MissingLookups) {
    struct Case {
        const char* name;
        void (*change)(Session&);
        std::string message;
    };
    const Case cases[] = {
        {"unknown clip", [](Session& s) { s.clip().id = {testing::uuid("c0c0c0c0-0000-4000-8000-0000000000ff")}; },
         "invalid input: clip not found in project"},
        {"no analysis", [](Session& s) { s.analysis = nullptr; },
         "invalid input: clip asset has not been analyzed yet"},
        {"no asset", [](Session& s) { s.project.assets.clear(); },
         "invalid input: clip references missing audio asset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        // Read before the change, so that the first case asks for an id the project no longer has.
        const ClipId wanted = session.clip().id;
        c.change(session);
        static const auto engine = testing::engine_reporting(1);
        SessionSnapshot snapshot = session.snapshot();
        // snapshot() would store a null pointer under the asset id; clearing the map makes the
        // entry itself absent.
        if (!session.analysis) snapshot.analyses.clear();
        const auto data = prepare_clip_correction(*engine, snapshot, wanted, nullptr, concurrency::new_cancel_token());
        ASSERT_FALSE(data);
        EXPECT_EQ(data.error().message(), c.message);
    }
}

// Each stage wraps its failure in its own EngineFault alternative. Calling build_clip_correction
// directly skips the lookups and lets the test pass a broken analysis.
TEST(ClipCorrectionData, StageFaults) {
    Session session;
    auto token = concurrency::new_cancel_token();
    token.cancel();
    const Track& track = session.project.tracks[0];
    const auto cancelled =
        build_clip_correction(session.project, track, track.clips[0], session.analysis, nullptr, token);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().message(), "operation cancelled");

    // A pitch track whose frames do not rise is an analysis fault.
    auto broken = std::make_shared<AnalysisResult>(*session.analysis);
    // Frames 3 and 4 lie at 1440 and 1920, so after the swap the positions fall once. The change
    // is made on a copy, because session.analysis is used again at the end.
    std::swap(broken->pitch_track.frames[3], broken->pitch_track.frames[4]);
    const auto analysis =
        build_clip_correction(session.project, track, track.clips[0], broken, nullptr, concurrency::new_cancel_token());
    ASSERT_FALSE(analysis);
    EXPECT_TRUE(std::holds_alternative<EngineFault::Analysis>(analysis.error().value));

    struct Case {
        const char* name;
        void (*change)(Session&);
        std::string message;
        bool (*is_case)(const EngineFault&);
    };
    // A center of 0 Hz has no logarithm and so no pitch, which stops the key stage. A position 10
    // below the 64-bit maximum leaves no room for the clip's 48000 frames. The fine_cents of 500
    // is refused when the voices are planned.
    const Case cases[] = {
        {"a note center the key cannot read",
         [](Session& s) {
             pitch::NoteSequence own = fixtures::take_notes();
             own.notes[0].center = 0.0f;
             s.clip().notes = own;
         },
         "invalid pitch: frequency must be positive and finite",
         [](const EngineFault& f) { return std::holds_alternative<EngineFault::Theory>(f.value); }},
        {"a clip past the end of the render clock",
         [](Session& s) { s.clip().position = std::numeric_limits<std::uint64_t>::max() - 10; },
         "invalid project: clip placement overflows the render clock",
         [](const EngineFault& f) { return std::holds_alternative<EngineFault::Project>(f.value); }},
        {"a voice the planner refuses",
         [](Session& s) {
             pitch::VoiceSpec voice;
             voice.id = 1;
             voice.asset = fixtures::take_asset().id.uuid;
             voice.mode.value = pitch::VoiceMode::Fixed{3};
             voice.settings.fine_cents = 500.0f;
             s.clip().voices = {voice};
         },
         "", [](const EngineFault& f) { return std::holds_alternative<EngineFault::Harmony>(f.value); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session changed;
        c.change(changed);
        const auto data = correction_of(changed);
        ASSERT_FALSE(data);
        EXPECT_TRUE(c.is_case(data.error()));
        // An empty message means that just the fault's alternative is checked.
        if (!c.message.empty()) {
            EXPECT_EQ(data.error().message(), c.message);
        }
    }

    // A note edit of an unknown note fails the target curve.
    session.clip().note_edits = {pitch::NoteEdit{{99}, {}, {}, 0.0f, 0.0f, {}}};
    // The analysis is intact here, so the failure comes from the edit's id 99, which none of the
    // three notes has.
    const auto curve =
        build_clip_correction(session.project, session.project.tracks[0], session.project.tracks[0].clips[0],
                              session.analysis, nullptr, concurrency::new_cancel_token());
    ASSERT_FALSE(curve);
    EXPECT_TRUE(std::holds_alternative<EngineFault::Correction>(curve.error().value));
}

}  // namespace
}  // namespace engine
