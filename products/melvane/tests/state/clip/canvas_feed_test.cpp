/*
 * Checks how a clip correction becomes the data the pitch canvas draws.
 * canvas_feed_from_correction turns a correction into a feed that holds its own lists, and
 * canvas_input_of wraps that feed in an input that points into those lists without copying them,
 * so the feed has to outlive the input. One filled correction is followed through both steps; the
 * other feed tests take the edge cases: a moved feed, more voices than colours, a missing or
 * doubtful key, and nothing at all. The last test covers scale_pitch_mask, which builds its mask
 * from an optional scale instead of a correction.
 */
#include "app/state/clip/canvas_feed.hpp"

#include "engine/correction/clip_correction.hpp"

#include <gtest/gtest.h>

namespace app {
namespace {

// The three pitches sit at different offsets from base, so a mapping that reads the wrong one
// gives a wrong number: base 62 gives center 61.5, detected 61.75 and target 62.
engine::NoteView note_view(std::uint64_t id, double start, double end, float base) {
    engine::NoteView n;
    n.id = id;
    n.key = id;
    n.start_seconds = start;
    n.end_seconds = end;
    n.center_pitch = base - 0.5f;
    n.detected_pitch = base - 0.25f;
    n.target_pitch = base;
    n.vibrato_preserve = 0.6f;
    n.drift = 0.3f;
    n.formant_semitones = -2.0f;
    n.gain_db = 4.5f;
    n.leveling_db = -1.5f;
    n.fine_cents = 12.0f;
    n.loudness = 0.7f;
    // The third entry depends on base, so the two notes made below have different envelopes: 0.62
    // and 0.65 in that place.
    n.envelope = {0.2f, 0.9f, base / 100.0f, 0.4f};
    return n;
}

// Two notes, both contours, three voices, every match status, two markers
// and a confident D minor key.
engine::ClipCorrection small_correction() {
    engine::ClipCorrection c;
    c.notes = {note_view(7, 0.5, 1.25, 62.0f), note_view(9, 1.5, 2.0, 65.0f)};
    c.detected_contour = {{1, 61.8f, 0.5, 1.0f}, {0, 0.0f, 0.51, 0.0f}, {3, 62.1f, 0.52, 1.0f}};
    c.target_contour = {{1, 62.0f, 0.5, 1.0f}, {1, 65.0f, 1.5, 1.0f}};
    c.voices = {{"Voice 1", {{0.5, 1.25, 65.0f}, {1.5, 2.0, 69.0f}}, 11, true},
                {"Voice 2", {{0.5, 1.25, 57.0f}}, 12, false},
                {"Voice 3", {}, 13, true}};
    c.reference = {{0.5, 1.0, 62.0f, pitch::MatchStatus::Matched},
                   {1.0, 1.2, 63.0f, pitch::MatchStatus::LowConfidence},
                   {1.2, 1.4, 64.0f, pitch::MatchStatus::Unmatched},
                   {1.4, 1.6, 65.0f, pitch::MatchStatus::Manual},
                   {1.6, 1.8, 66.0f, pitch::MatchStatus::ManualSkip}};
    // Each marker holds an id and two times that differ, so a handle built from the wrong time
    // shows up. The second id has eight different bytes, which makes the byte order of the
    // handle's key visible.
    c.warp_markers = {{1, 0.8, 0.9}, {0x0102030405060708ull, 1.6, 1.7}};
    c.key.key = tonality::KeyCandidate{1.0f, 2, tonality::KeyMode::Minor};
    c.key.confidence = 0.8f;
    c.duration_seconds = 2.25;
    return c;
}

TEST(CanvasFeed, EveryFieldLandsWhereTheMappingSays) {
    const engine::ClipCorrection c = small_correction();
    const CanvasFeed feed = canvas_feed_from_correction(c);

    ASSERT_EQ(feed.notes.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const engine::NoteView& n = c.notes[i];
        const kavri_pitch::NoteBlob& b = feed.notes[i];
        EXPECT_EQ(b.id, n.id);
        EXPECT_EQ(b.start, n.start_seconds);
        EXPECT_EQ(b.end, n.end_seconds);
        // The blob's main pitch is the target, where the note ends up after correction, while the
        // detected pitch travels beside it in a field of its own.
        EXPECT_EQ(b.pitch, n.target_pitch);
        EXPECT_EQ(b.detected_pitch, n.detected_pitch);
        EXPECT_EQ(b.vibrato, n.vibrato_preserve);
        EXPECT_EQ(b.drift, n.drift);
        EXPECT_EQ(b.formant, n.formant_semitones);
        // The 4.5 dB of the edit and the -1.5 dB of leveling are added: 3.0. Passing on gain_db
        // alone would give 4.5.
        EXPECT_EQ(b.gain, 3.0f);  // the edit's gain with the note's level
        EXPECT_EQ(b.fine, n.fine_cents);
        EXPECT_EQ(b.loudness, n.loudness);
        EXPECT_EQ(std::vector<float>(b.envelope.begin(), b.envelope.end()), n.envelope);
    }

    ASSERT_EQ(feed.detected_contour.size(), 3u);
    EXPECT_EQ(feed.detected_contour[0].voiced, 1);
    EXPECT_EQ(feed.detected_contour[0].pitch, 61.8f);
    EXPECT_EQ(feed.detected_contour[0].time, 0.5);
    EXPECT_EQ(feed.detected_contour[1].voiced, 0);
    EXPECT_EQ(feed.detected_contour[2].voiced, 1);  // any nonzero voiced word is voiced
    ASSERT_EQ(feed.corrected_contour.size(), 2u);
    EXPECT_EQ(feed.corrected_contour[1].pitch, 65.0f);
    EXPECT_EQ(feed.corrected_contour[1].time, 1.5);

    // Each voice gives a ghost, even Voice 2, which is not audible, and Voice 3, which has no
    // segments. Dropping one would shift the voices after it to other colours, since the colour
    // goes by index.
    ASSERT_EQ(feed.harmony_ghosts.size(), 3u);
    for (std::size_t v = 0; v < 3; ++v) {
        SCOPED_TRACE(v);
        const kavri_pitch::HarmonyGhost& g = feed.harmony_ghosts[v];
        EXPECT_EQ(g.colour, kavri::Color::rgb(kVoiceColours[v]));
        EXPECT_EQ(g.active, c.voices[v].audible);
        ASSERT_EQ(g.segments.size(), c.voices[v].segments.size());
        for (std::size_t s = 0; s < g.segments.size(); ++s) {
            EXPECT_EQ(g.segments[s].start, c.voices[v].segments[s].start);
            EXPECT_EQ(g.segments[s].end, c.voices[v].segments[s].end);
            EXPECT_EQ(g.segments[s].pitch, c.voices[v].segments[s].pitch);
        }
    }

    // Five match statuses fold into three kinds: Matched and Manual give 0, LowConfidence gives 1,
    // Unmatched and ManualSkip give 2. The order is that of c.reference.
    const std::uint8_t kinds[] = {0, 1, 2, 0, 2};
    ASSERT_EQ(feed.guide_notes.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(feed.guide_notes[i].start, c.reference[i].start);
        EXPECT_EQ(feed.guide_notes[i].end, c.reference[i].end);
        EXPECT_EQ(feed.guide_notes[i].pitch, c.reference[i].pitch);
        EXPECT_EQ(feed.guide_notes[i].kind, kinds[i]);
    }

    ASSERT_EQ(feed.handles.size(), 2u);
    EXPECT_EQ(feed.handles[0].time, 0.9);
    // The key is the marker's id split into bytes, lowest byte first: id 1 becomes 1 followed by
    // zeros, and 0x0102030405060708 becomes 8, 7, 6 down to 1.
    EXPECT_EQ(feed.handles[0].key, (kavri_pitch::HandleKey{1}));
    EXPECT_EQ(feed.handles[1].time, 1.7);
    EXPECT_EQ(feed.handles[1].key, (kavri_pitch::HandleKey{8, 7, 6, 5, 4, 3, 2, 1}));

    // D natural minor: D E F G A Bb C.
    const std::array<bool, 12> d_minor{true, false, true, false, true, true, false, true, false, true, true, false};
    // Index 0 of the mask is C, whatever the key, so D minor sets 0, 2, 4, 5, 7, 9 and 10. The
    // tonic is passed on as a separate number and does not rotate the mask.
    EXPECT_EQ(feed.snap_mask.allowed, d_minor);
    EXPECT_EQ(feed.snap_mask.tonic, 2);

    const kavri_pitch::CanvasInput input = canvas_input_of(feed);
    EXPECT_EQ(input.id, kavri::KitId::of(kavri_pitch::kCanvasIdText));
    EXPECT_EQ(input.duration, 2.25);
    // Equal data pointers show that the input borrows the feed's lists. A copy would hold the same
    // values but fail here.
    EXPECT_EQ(input.notes.data(), feed.notes.data());
    EXPECT_EQ(input.notes.size(), 2u);
    EXPECT_EQ(input.detected_contour.data(), feed.detected_contour.data());
    EXPECT_EQ(input.corrected_contour.data(), feed.corrected_contour.data());
    EXPECT_EQ(input.harmony_ghosts.data(), feed.harmony_ghosts.data());
    EXPECT_EQ(input.guide_notes.data(), feed.guide_notes.data());
    EXPECT_EQ(input.handles.data(), feed.handles.data());
    EXPECT_EQ(input.snap_mask.allowed, d_minor);
    EXPECT_EQ(input.snap_mask.tonic, 2);
}

TEST(CanvasFeed, AMovedFeedKeepsWhatItsListsBorrow) {
    // The correction is a temporary that is gone after this statement, so what is read below has
    // to be held by the feed itself.
    CanvasFeed feed = canvas_feed_from_correction(small_correction());
    // Taken before the move, to show that the envelope's samples stay at the same address when the
    // feed changes hands. If they moved, the span held by the note would point at the old place.
    const float* envelope = feed.notes[1].envelope.data();
    const CanvasFeed moved = std::move(feed);
    EXPECT_EQ(moved.notes[1].envelope.data(), envelope);
    EXPECT_EQ(moved.notes[1].envelope[2], 0.65f);
    EXPECT_EQ(moved.harmony_ghosts[0].segments[1].pitch, 69.0f);
}

TEST(CanvasFeed, TheNinthVoiceTakesTheFirstColourAgain) {
    engine::ClipCorrection c;
    // One voice more than there are colours: the last index equals the number of colours, and the
    // lookup wraps round to index 0.
    c.voices.resize(std::size(kVoiceColours) + 1);
    const CanvasFeed feed = canvas_feed_from_correction(c);
    ASSERT_EQ(feed.harmony_ghosts.size(), c.voices.size());
    EXPECT_EQ(feed.harmony_ghosts.back().colour, feed.harmony_ghosts.front().colour);
}

TEST(CanvasFeed, AnUncertainOrMissingKeyAllowsEveryPitchClassOnC) {
    struct Case {
        const char* name;
        std::optional<tonality::KeyCandidate> key;
        float confidence;
    };
    // Each case breaks one condition only. The first has ample confidence but no key; the second
    // has a key but lies just under the 0.45 limit. Its tonic is 7, so the tonic of 0 expected
    // below shows that the key was dropped as a whole.
    const Case cases[] = {
        {"no key", std::nullopt, 0.9f},
        {"confidence below 0.45", tonality::KeyCandidate{1.0f, 7, tonality::KeyMode::Major}, 0.44f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        engine::ClipCorrection c;
        c.key.key = k.key;
        c.key.confidence = k.confidence;
        const kavri_pitch::SnapMask mask = canvas_feed_from_correction(c).snap_mask;
        EXPECT_EQ(mask.allowed, kavri_pitch::SnapMask{}.allowed);
        EXPECT_EQ(mask.tonic, 0);
    }
}

TEST(CanvasFeed, AnEmptyCorrectionGivesAnEmptyInputOfTheShortestDuration) {
    // A default correction has no notes, contours, voices, reference or markers, so each list of
    // the input has to come out empty rather than with placeholder entries.
    const CanvasFeed feed = canvas_feed_from_correction(engine::ClipCorrection{});
    const kavri_pitch::CanvasInput input = canvas_input_of(feed);
    EXPECT_TRUE(input.notes.empty());
    EXPECT_TRUE(input.detected_contour.empty());
    EXPECT_TRUE(input.corrected_contour.empty());
    EXPECT_TRUE(input.harmony_ghosts.empty());
    EXPECT_TRUE(input.guide_notes.empty());
    EXPECT_TRUE(input.handles.empty());
    // The correction's 0.25 s floor is below the canvas's own.
    EXPECT_EQ(input.duration, kavri_pitch::kMinimumDuration);
    EXPECT_EQ(input.snap_mask.allowed, kavri_pitch::SnapMask{}.allowed);
}

TEST(ScalePitchMask, EveryClassWithoutAScaleElseTheScalesClassesAndTonic) {
    const ScalePitchMask none = scale_pitch_mask(std::nullopt);
    EXPECT_EQ(none.tonic, 0);
    for (bool set : none.pitch_classes) EXPECT_TRUE(set);
    const ScalePitchMask d_major =
        scale_pitch_mask(harmony::Scale{harmony::Note::D, {harmony::ScaleKind::Tag::Major, 0}});
    // D is pitch class 2 counted from C. The mask is counted from C too, so D major sets 1, 2, 4,
    // 6, 7, 9 and 11.
    EXPECT_EQ(d_major.tonic, 2);
    const std::array<bool, 12> expected = {false, true, true, false, true, false,
                                           true,  true, false, true, false, true};
    EXPECT_EQ(d_major.pitch_classes, expected);
}

}  // namespace
}  // namespace app
