/*
 * Checks how a note is derived from the pitch frames inside its range (center, confidence, drift,
 * vibrato and glide), and then the fit that finds a vibrato's phase in a note's stored curve. The
 * analysis tests build a short synthetic track and analyze all of it, so the expected values
 * follow from the pitch formula. The phase test uses no track: it fills a note by hand.
 */
#include "pitch/notes/note_expression.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/track_fixtures.hpp"

namespace pitch {
namespace {

using testing::cents_above;
using testing::make_track;

// At 16000 Hz source positions equal analysis positions: 256 frames per hop.
constexpr std::uint32_t kRate = 16000;

// The confidence is averaged over all 7 frames, with the 2 unvoiced ones adding nothing: 5 x 0.9 /
// 7 is about 0.64. They still keep their place in the source curve.
TEST(AnalyzeNoteRange, CenterAndConfidence) {
    // Frames 0..4 voiced at 220 Hz, 5..6 unvoiced.
    const PitchTrack track = make_track(7, kRate, [](std::size_t k) -> std::optional<float> {
        return k < 5 ? std::optional(220.0f) : std::nullopt;
    });
    const auto note = analyze_note_range(track, NoteId{3}, 0, 7 * 256, std::nullopt);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->center, 220.0f);
    EXPECT_FLOAT_EQ(note->confidence, 5 * 0.9f / 7);
    EXPECT_EQ(note->source_curve.size(), 7u);
    EXPECT_EQ(note->id, NoteId{3});
    EXPECT_EQ(note->range, (FrameRange{0, 7 * 256}));
}

TEST(AnalyzeNoteRange, EvenCountTakesUpperMiddle) {
    const float pitches[] = {230.0f, 200.0f, 220.0f, 210.0f};
    const PitchTrack track = make_track(4, kRate, [&](std::size_t k) -> std::optional<float> { return pitches[k]; });
    // Sorted, the pitches are 200, 210, 220 and 230; the center is the value at index 4 / 2 = 2,
    // with no averaging of the two middle ones.
    EXPECT_EQ(analyze_note_range(track, NoteId{1}, 0, 1024, std::nullopt)->center, 220.0f);
}

TEST(AnalyzeNoteRange, ManualCenterWithoutVoicedFrames) {
    const PitchTrack track = make_track(4, kRate, [](std::size_t) -> std::optional<float> { return std::nullopt; });
    const auto note = analyze_note_range(track, NoteId{1}, 0, 1024, 330.0f);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->center, 330.0f);
    EXPECT_EQ(note->expression.drift_cents, 0.0f);
    EXPECT_EQ(note->expression.modulation_rms_cents, 0.0f);
    EXPECT_FALSE(note->expression.vibrato);
    EXPECT_FALSE(note->expression.glide);
    const auto refused = analyze_note_range(track, NoteId{1}, 0, 1024, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "invalid vocal note input: note range needs voiced analysis or a manually chosen center");
}

TEST(AnalyzeNoteRange, VibratoWorkedExample) {
    const PitchTrack track = make_track(31, kRate, [](std::size_t k) -> std::optional<float> {
        return cents_above(220.0, 50.0 * std::sin(2.0 * std::numbers::pi * 5.5 * static_cast<double>(k) * 0.016));
    });
    // The true period is 1 / (5.5 x 0.016) = 11.36 frames, but the expected rate comes from a
    // period of 11 whole frames, about 5.68 Hz. The depth of 48.5 is close to the sine's amplitude
    // of 50, so it measures one side of the swing.
    const auto note = analyze_note_range(track, NoteId{1}, 0, 31 * 256, std::nullopt);
    ASSERT_TRUE(note);
    // Tolerances: the stated values are rounded to three significant digits.
    EXPECT_NEAR(note->expression.drift_cents, -10.9, 0.05);
    EXPECT_NEAR(note->expression.modulation_rms_cents, 34.3, 0.05);
    ASSERT_TRUE(note->expression.vibrato);
    EXPECT_NEAR(note->expression.vibrato->rate_hz, 1.0 / (11 * 0.016), 1e-4);
    EXPECT_NEAR(note->expression.vibrato->depth_cents, 48.5, 0.05);
    EXPECT_EQ(note->expression.vibrato->onset, 0u);
    EXPECT_FALSE(note->expression.glide);
}

TEST(AnalyzeNoteRange, VibratoNeedsFullVoicingAndLength) {
    auto vibrato_cents = [](std::size_t k) {
        return 50.0 * std::sin(2.0 * std::numbers::pi * 5.5 * static_cast<double>(k) * 0.016);
    };
    // 40 frames are more than the 31 that pass above, so the unvoiced frame alone rules the
    // vibrato out; the 21 frames below are fully voiced and fail by length.
    const PitchTrack gap = make_track(40, kRate, [&](std::size_t k) -> std::optional<float> {
        if (k == 20) return std::nullopt;
        return cents_above(220.0, vibrato_cents(k));
    });
    EXPECT_FALSE(analyze_note_range(gap, NoteId{1}, 0, 40 * 256, std::nullopt)->expression.vibrato);
    const PitchTrack shorter = make_track(21, kRate, [&](std::size_t k) -> std::optional<float> {
        return cents_above(220.0, vibrato_cents(k));
    });
    EXPECT_FALSE(analyze_note_range(shorter, NoteId{1}, 0, 21 * 256, std::nullopt)->expression.vibrato);
}

TEST(AnalyzeNoteRange, Glides) {
    const struct {
        const char* name;
        double total_cents;
        bool glide;
    } cases[] = {{"300 cent glide", 300.0, true}, {"100 cent drift", 100.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PitchTrack track = make_track(30, kRate, [&](std::size_t k) -> std::optional<float> {
            return cents_above(200.0, c.total_cents * static_cast<double>(k) / 29.0);
        });
        const auto note = analyze_note_range(track, NoteId{1}, 0, 30 * 256, std::nullopt);
        ASSERT_TRUE(note);
        // The drift counts the 29 hops from the first frame to the last; taken over 30 hops, the
        // same slope would read about 310 cents.
        EXPECT_NEAR(note->expression.drift_cents, c.total_cents, 1e-3);  // float storage of the slope
        ASSERT_EQ(note->expression.glide.has_value(), c.glide);
        if (c.glide) {
            EXPECT_EQ(note->expression.glide->from, *track.frames.front().pitch);
            EXPECT_EQ(note->expression.glide->to, *track.frames.back().pitch);
        }
    }
}

TEST(FitVibratoPhase, RecoversPhaseAndIgnoresDriftLine) {
    Note note;
    note.range = {0, 48000};
    note.center = 220.0f;
    note.expression.drift_cents = 30.0f;
    // The stored depth of 40 cents differs from the amplitudes put into the curve later, so the
    // fit cannot just return it. The range holds 5 whole cycles of 20 points.
    note.expression.vibrato = Vibrato{0, 5.0f, 40.0f};
    for (std::uint64_t x = 0; x < 48000; x += 480) {
        const double t = static_cast<double>(x) / 48000.0;
        // The line runs from -15 towards +15 cents and crosses the center in the middle, as
        // drift_cents = 30 describes; the fit must take it out to reach zero.
        note.source_curve.push_back({x, cents_above(220.0, (t - 0.5) * 30.0)});
    }
    VibratoPhase flat = fit_vibrato_phase(note, 48000);
    EXPECT_NEAR(flat.sin_cents, 0.0, 1e-3);  // float pitches carry ~1e-4 cents of rounding
    EXPECT_NEAR(flat.cos_cents, 0.0, 1e-3);
    EXPECT_EQ(flat.rate_hz, 5.0);

    for (PitchPoint& point : note.source_curve) {
        const double x = static_cast<double>(point.position);
        const double phi = 2.0 * std::numbers::pi * 5.0 * x / 48000.0;
        const double t = x / 48000.0;
        point.pitch = cents_above(220.0, (t - 0.5) * 30.0 + 25.0 * std::sin(phi) - 10.0 * std::cos(phi));
    }
    const VibratoPhase fitted = fit_vibrato_phase(note, 48000);
    EXPECT_NEAR(fitted.sin_cents, 25.0, 1e-3);
    EXPECT_NEAR(fitted.cos_cents, -10.0, 1e-3);

    note.expression.vibrato.reset();
    const VibratoPhase none = fit_vibrato_phase(note, 48000);
    EXPECT_EQ(none.sin_cents, 0.0);
    EXPECT_EQ(none.rate_hz, 0.0);
}

}  // namespace
}  // namespace pitch
