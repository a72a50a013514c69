/*
 * Checks the evidence from which note boundaries are chosen: a pitch score and a level score for
 * each candidate frame, and the vibrato detection that suppresses false pitch steps. Synthetic
 * contours in cents are turned into voiced frames by run_of and scored through evidence_of. Scores
 * start at the first frame that leaves room for a shortest note before it, so index and frame
 * number differ by 3 throughout. The vibrato test also calls the individual stages in order:
 * turning points first, then the cycle marks built from them.
 */
#include "pitch/notes/note_boundaries.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/track_fixtures.hpp"

namespace pitch {
namespace {

using testing::cents_above;
using testing::make_track;

// Frame duration in seconds. Frame counts expected below, such as 13 frames for a vibrato period,
// depend on it.
constexpr float kT = 0.016f;
constexpr NoteSegmentation kSettings = kImportedTakeSegmentation;  // N 3, C 75, R 7
const concurrency::CancelToken kLive = concurrency::new_cancel_token();

// One voiced run following `cents` above 220 Hz, level -20 dBFS.
std::vector<PitchFrame> run_of(const std::vector<double>& cents) {
    return make_track(cents.size(), 16000, [&](std::size_t k) -> std::optional<float> {
               return cents_above(220.0, cents[k]);
           }).frames;
}

// Builds a contour that stays at 0, passes through the middle values and then holds the top. The
// new plateau begins at frame low + middle.size(), which is 20 for a clean step after 20 low
// frames.
std::vector<double> plateaus(std::size_t low, const std::vector<double>& middle, std::size_t high, double top) {
    std::vector<double> c(low, 0.0);
    c.insert(c.end(), middle.begin(), middle.end());
    c.insert(c.end(), high, top);
    return c;
}

// The swing is measured from peak to peak, so the sine has half of it as amplitude. It starts at
// the center and rises. At 5 Hz and 16 ms per frame one period is 12.5 frames, hence the bounds of
// 12 and 13 in the test.
std::vector<double> vibrato(std::size_t frames, double hz, double swing_cents) {
    std::vector<double> c(frames);
    for (std::size_t k = 0; k < frames; ++k) {
        c[k] = swing_cents / 2.0 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(k) * kT);
    }
    return c;
}

// A boundary needs the minimum of 3 frames on both sides, so 40 frames give 35 scores, for frames
// 3 to 37. The frames must number at least 6, or the unsigned size computed here would wrap. An
// empty flux stands for a run without audio.
BoundaryEvidence evidence_of(const std::vector<PitchFrame>& frames, const std::vector<float>& flux = {}) {
    auto evidence = boundary_evidence(frames, flux, kT, kSettings, kLive);
    EXPECT_TRUE(evidence);
    EXPECT_EQ(evidence->scores.size(), frames.size() - 2 * kSettings.min_note_frames + 1);
    return *evidence;
}

TEST(VibratoWindows, LagsFollowTheFrameDuration) {
    struct Case {
        float seconds;
        VibratoWindows expected;
    };
    // At 4 ms the step doubles. Counted in steps, 36 x 2 x 4 ms and 18 x 1 x 16 ms both come to
    // 0.288 s, so the longest lag covers the same time. At 100 ms frames the shortest and longest
    // lag meet at 3.
    const Case cases[] = {{0.016f, {1, 7, 18}}, {0.004f, {2, 15, 36}}, {0.032f, {1, 4, 9}}, {0.1f, {1, 3, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const VibratoWindows w = vibrato_windows(c.seconds);
        EXPECT_EQ(w.step, c.expected.step);
        EXPECT_EQ(w.min_lag, c.expected.min_lag);
        EXPECT_EQ(w.max_lag, c.expected.max_lag);
    }
}

TEST(ContourTurningPoints, TurnsOfAtLeastHalfASemitoneWithTiesToTheLaterFrame) {
    struct Case {
        const char* name;
        std::vector<float> cents;
        std::vector<std::size_t> expected;
    };
    // In the first row the contour starts low at 0, peaks at 2 and bottoms out at 5; the final
    // rise is not followed by a reversal and adds no turn. In the second row 60 and -20 are each
    // held for two frames and the later one counts. Swings of 49 cents leave the list empty,
    // without even a starting point.
    const Case cases[] = {
        {"up, down, up", {0, 30, 60, 40, 0, -20, 10, 40, 60}, {0, 2, 5}},
        {"flat extremes", {0, 30, 60, 60, 0, -20, -20, 40}, {0, 3, 6}},
        {"turn of 49 cents", {0, 49, 0, 49}, {}},
        {"falling first", {100, 90, 40, 45, 95}, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(contour_turning_points(c.cents, kLive), c.expected);
    }
}

TEST(BoundaryEvidence, SteadyToneScoresNothing) {
    for (const BoundaryScore& s : evidence_of(run_of(std::vector<double>(40, 0.0))).scores) {
        EXPECT_EQ(s.pitch_score, 0.0f);
        EXPECT_EQ(s.level_score, 0.0f);
    }
}

TEST(BoundaryEvidence, CleanStepScoresAtTheFirstFrameOfTheNewPlateau) {
    // The score grows with the size of the step and ignores its direction: 75 cents give 0.85, and
    // -150 give 2.7.
    for (double step : {75.0, 100.0, 300.0, -150.0}) {
        SCOPED_TRACE(step);
        const auto evidence = evidence_of(run_of(plateaus(20, {}, 20, step)));
        // Checking all other frames for zero makes sure that the step does not leak into its
        // neighbours and create a second candidate.
        for (std::size_t i = 3; i <= 37; ++i) {
            SCOPED_TRACE(i);
            const float expected = i == 20 ? static_cast<float>(1.85 * std::fabs(step) / 75.0 - 1.0) : 0.0f;
            // Tolerance: cents are recovered through a float logarithm.
            EXPECT_NEAR(evidence.scores[i - 3].pitch_score, expected, 1e-3f);
            EXPECT_EQ(evidence.scores[i - 3].level_score, 0.0f);
        }
    }
}

TEST(BoundaryEvidence, RampScoresWhereTheContourCrossesTheMidpoint) {
    // ... 0, 0, 50, 100, 150, 200, 200 ...: frame 22 holds 100.
    const auto evidence = evidence_of(run_of(plateaus(21, {50, 100, 150}, 21, 200)));
    // If nothing scores, the frame stays at 0 and the comparison with 22 fails. The strict
    // comparison keeps the earlier of two equal scores.
    float best = 0.0f;
    std::size_t best_frame = 0;
    for (std::size_t k = 0; k < evidence.scores.size(); ++k) {
        if (evidence.scores[k].pitch_score > best) {
            best = evidence.scores[k].pitch_score;
            best_frame = k + 3;
        }
    }
    EXPECT_EQ(best_frame, 22u);
    EXPECT_NEAR(best, 1.675f, 1e-3f);  // tolerance: float logarithm of the fixture's pitches
}

TEST(BoundaryEvidence, SlowLinearGlideScoresNothing) {
    std::vector<double> glide;
    // The glide covers 800 cents in total, far more than a step needs, but each frame stays below
    // the 41.25 cents of movement that would count.
    for (int k = 1; k < 20; ++k) glide.push_back(40.0 * k);  // 40 cents per frame, below 0.55 x 75
    for (const BoundaryScore& s : evidence_of(run_of(plateaus(20, glide, 20, 800.0))).scores) {
        EXPECT_EQ(s.pitch_score, 0.0f);
    }
}

TEST(BoundaryEvidence, VibratoFormsCyclesAndSilencesThePitchScore) {
    const std::vector<PitchFrame> frames = run_of(vibrato(120, 5.0, 120.0));
    std::vector<float> cents;
    // These are cents above 1 Hz, which is enough because turning points and periods depend on
    // differences only. Reading the pitch directly is valid since run_of yields voiced frames.
    for (const PitchFrame& f : frames) cents.push_back(1200.0f * std::log2(*f.pitch));
    const auto turns = contour_turning_points(cents, kLive);
    ASSERT_TRUE(turns);
    ASSERT_GE(turns->size(), 6u);
    const auto marks = vibrato_cycle_marks(cents, *turns, kT, 75.0f, kLive);
    ASSERT_TRUE(marks);
    // The contour starts mid-swing, so the first full cycle spans turns 1..4;
    // marks start one period (13 frames) in and end one period before the end.
    for (std::size_t k = 0; k < marks->size(); ++k) {
        SCOPED_TRACE(k);
        if (k >= 13 && k < 107) {
            EXPECT_GE((*marks)[k], 12u);  // 0.2 s at 16 ms
            EXPECT_LE((*marks)[k], 13u);
        } else {
            EXPECT_EQ((*marks)[k], 0u);
        }
    }

    // Swings of 120 cents are too narrow for the local test (125 cents); 200 are not.
    EXPECT_FALSE(local_vibrato_period(vibrato_windows(kT), cents, 60, 75.0f));
    std::vector<float> wide;
    for (const PitchFrame& f : run_of(vibrato(120, 5.0, 200.0))) wide.push_back(1200.0f * std::log2(*f.pitch));
    const auto period = local_vibrato_period(vibrato_windows(kT), wide, 60, 75.0f);
    ASSERT_TRUE(period);
    EXPECT_GE(*period, 12u);
    EXPECT_LE(*period, 13u);
    // A flat contour matches itself at any lag, so it must be ruled out by its missing swing and
    // not be taken for a perfect period.
    EXPECT_FALSE(local_vibrato_period(vibrato_windows(kT), std::vector<float>(120, 0.0f), 60, 75.0f));

    // Inside the marked cycles no pitch score survives.
    const auto evidence = evidence_of(frames);
    // Only the marked frames are checked. The swing before frame 13 and from 107 on is not
    // recognised as vibrato, and nothing is claimed about its scores.
    for (std::size_t k = 13; k < 107; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(evidence.scores[k - 3].pitch_score, 0.0f);
    }
}

TEST(BoundaryEvidence, LevelDipScores) {
    struct Case {
        const char* name;
        float dip_db;
        float flux;         // at frame 20, the dipped frame
        float expected;     // level score at frame 20
        float expected_21;  // at frame 21, whose frame pair also touches the dip
    };
    // The 12 dB dip is deeper than the 7 dB of R and scores 12 / 7 - 0.68 = 1.03. For 5 dB that
    // formula would still leave 0.03, yet the last row expects 0, so a dip this shallow needs an
    // onset to count at all.
    const Case cases[] = {
        // dip / R - 0.68
        {"dip of 12 dB without audio", 12.0f, 0.0f, 12.0f / 7.0f - 0.68f, 12.0f / 7.0f - 0.68f},
        // onset over a quiet context: dip / R + 0.33 + fx - ctx; frame 21 sees no onset
        {"dip of 5 dB with an onset", 5.0f, 0.4f, 5.0f / 7.0f + 0.33f + 0.4f, 0.0f},
        {"dip of 5 dB alone", 5.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PitchFrame> frames = run_of(std::vector<double>(40, 0.0));
        // Only one frame is lowered, so the level falls into frame 20 and recovers at 21, which is
        // why both can score.
        frames[20].level_dbfs -= c.dip_db;
        std::vector<float> flux(40, 0.0f);
        flux[20] = c.flux;
        const auto evidence = evidence_of(frames, flux);
        for (std::size_t i = 3; i <= 37; ++i) {
            SCOPED_TRACE(i);
            const float expected = i == 20 ? c.expected : i == 21 ? c.expected_21 : 0.0f;
            EXPECT_NEAR(evidence.scores[i - 3].level_score, expected, 1e-5f);  // tolerance: float arithmetic
            EXPECT_EQ(evidence.scores[i - 3].pitch_score, 0.0f);
        }
    }
}

// Cancellation must surface as an error of its own kind and not as empty or partial evidence,
// which a caller could mistake for a run without boundaries.
TEST(BoundaryEvidence, StopsWhenCancelled) {
    const auto token = concurrency::new_cancel_token();
    token.cancel();
    const auto result = boundary_evidence(run_of(std::vector<double>(40, 0.0)), {}, kT, kSettings, token);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, NoteAnalysisError::Kind::Cancelled);
}

}  // namespace
}  // namespace pitch
