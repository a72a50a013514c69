/*
 * Checks the plain data side of pitch analysis: error texts, threshold limits, the mapping from
 * analysis to source samples, and the way from a track of frames to a curve that can be asked for
 * a pitch. Frames sit on a 256-sample grid at the analysis rate; collect_pitch_points turns them
 * into points at source positions, and pitch_at reads between those points. The failure tests
 * start from good data and spoil one value at a time, so a refusal can be put down to that value.
 */
#include "pitch/correction/pitch_curve.hpp"
#include "pitch/analysis/pitch_track.hpp"

#include <gtest/gtest.h>

#include "support/track_fixtures.hpp"

#include <cmath>
#include <limits>

namespace pitch {
namespace {

// NaN makes ordered comparisons false, so a limit check that asks whether a value is below the
// minimum would let it through; the cases using it require a refusal.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The kinds treat their detail differently: Inference puts a prefix before it, ModelIdentity has a
// fixed text and is given an empty detail, and Resample shows the detail alone, so that detail
// must read well by itself.
TEST(PitchAnalysisError, Texts) {
    const struct {
        PitchAnalysisError error;
        const char* text;
    } cases[] = {
        {PitchAnalysisError::invalid_input("x"), "invalid pitch analysis input: x"},
        {PitchAnalysisError::cancelled(), "pitch analysis cancelled"},
        {{PitchAnalysisError::Kind::ModelUnavailable, "no runtime"}, "pitch model unavailable: no runtime"},
        {{PitchAnalysisError::Kind::ModelIdentity, {}},
         "pitch model file has a different SHA-256 or length from SwiftF0 0.3.0"},
        {{PitchAnalysisError::Kind::Inference, "bad"}, "pitch inference failed: bad"},
        {{PitchAnalysisError::Kind::Resample, "unsupported sample rate: 7999"}, "unsupported sample rate: 7999"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);
    EXPECT_EQ(detector_kind_text(PitchDetectorKind::SwiftF0), "swift-f0-v030");
    EXPECT_EQ(detector_kind_text(PitchDetectorKind::Yin), "yin");
}

// The frequency limits are inclusive, as 16 and 8000 Hz pass while 15.99 and 8000.01 fail, but the
// range must not be empty: 200 to 200 is refused. Entries list minimum, maximum, confidence and
// level, then a flag.
TEST(DetectionThresholds, Limits) {
    const struct {
        const char* name;
        DetectionThresholds thresholds;
        bool valid;
    } cases[] = {
        {"imported take defaults", {}, true},
        {"widest range", {16.0f, 8000.0f, 0.5f, -65.0f, true}, true},
        {"min below 16", {15.99f, 8000.0f, 0.5f, -65.0f, true}, false},
        {"max above 8000", {16.0f, 8000.01f, 0.5f, -65.0f, true}, false},
        {"empty range", {200.0f, 200.0f, 0.5f, -65.0f, true}, false},
        {"confidence above 1", {50.0f, 1000.0f, 1.01f, -65.0f, true}, false},
        {"level above 0", {50.0f, 1000.0f, 0.5f, 0.5f, false}, false},
        {"level below floor", {50.0f, 1000.0f, 0.5f, -140.5f, false}, false},
        {"NaN min", {kNaN, 1000.0f, 0.5f, -65.0f, true}, false},
        {"NaN confidence", {50.0f, 1000.0f, kNaN, -65.0f, true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = validate_detection_thresholds(c.thresholds);
        EXPECT_EQ(result.has_value(), c.valid);
        if (!result) {
            EXPECT_EQ(result.error().message(),
                      "invalid pitch analysis input: invalid pitch range, confidence or level threshold");
        }
    }
}

TEST(PitchTrack, SourcePositionRoundsHalfUp) {
    // 256 x 44100 / 16000 is 705.6, so cutting off the fraction would give 705.
    EXPECT_EQ(analysis_to_source_position(256, 44100, kAnalysisRate), 706u);
    EXPECT_EQ(analysis_to_source_position(256, 48000, kAnalysisRate), 768u);
    EXPECT_EQ(analysis_to_source_position(1, 8000, kAnalysisRate), 1u);  // 0.5 rounds up
    // Even after the division the position is twelve times the largest 64-bit value, so the result
    // must be empty and not a wrapped number that looks valid.
    EXPECT_EQ(analysis_to_source_position(std::numeric_limits<std::uint64_t>::max(), 192000, kAnalysisRate),
              std::nullopt);
    // The analysis rate is the divisor, so zero has to be caught before dividing.
    EXPECT_EQ(analysis_to_source_position(256, 44100, 0), std::nullopt);
}

TEST(PitchTrack, FramesEqualTreatsNaNAsUnequal) {
    PitchFrame a;
    a.pitch = 220.0f;
    PitchFrame b = a;
    EXPECT_TRUE(pitch_frames_equal(std::span(&a, 1), std::span(&b, 1)));
    b.pitch.reset();
    EXPECT_FALSE(pitch_frames_equal(std::span(&a, 1), std::span(&b, 1)));
    // The frame is compared with itself here, so a shortcut by address or by bytes would wrongly
    // report equality.
    a.level_dbfs = kNaN;
    EXPECT_FALSE(pitch_frames_equal(std::span(&a, 1), std::span(&a, 1)));
}

TEST(PitchCurve, PitchAt) {
    // Position 150 lies halfway between 200 and 400 Hz; interpolating in cents gives sqrt(200 x
    // 400) = 282.84, where a linear mean would give 300. An unvoiced neighbour leaves nothing to
    // interpolate towards, so 250 keeps 400 Hz.
    const PitchCurve curve{48000, 1000, {{100, 200.0f}, {200, 400.0f}, {300, std::nullopt}, {400, 300.0f}, {500, 300.0f}}};
    const struct {
        const char* name;
        std::uint64_t position;
        std::optional<float> expected;
        float tolerance;  // cents interpolation in 64-bit, narrowed to float
    } cases[] = {
        {"before the first point", 50, std::nullopt, 0},
        {"on a point", 100, 200.0f, 0},
        {"halfway up an octave is the geometric mean", 150, 282.842712f, 1e-3f},
        {"voiced point holds towards an unvoiced one", 250, 400.0f, 0},
        {"unvoiced point", 350, std::nullopt, 0},
        {"equal neighbours hold", 450, 300.0f, 0},
        {"last point holds", 999, 300.0f, 0},
        {"past the end", 1000, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = pitch_at(curve, c.position);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_NEAR(*got, *c.expected, c.tolerance);
        }
    }
    EXPECT_EQ(pitch_at(PitchCurve{48000, 10, {}}, 0), std::nullopt);
}

TEST(PitchCurve, MakeChecksOrderAndExtent) {
    EXPECT_TRUE(make_pitch_curve(48000, 10, {}));
    EXPECT_TRUE(make_pitch_curve(48000, 10, {{0, 1.0f}, {9, std::nullopt}}));
    // A repeated position, one at the frame count and a falling pair: positions must strictly rise
    // and stay below the frame count, so 9 is the last one allowed in 10 frames.
    for (const auto& points : {std::vector<PitchPoint>{{3, 1.0f}, {3, 1.0f}}, std::vector<PitchPoint>{{10, 1.0f}},
                               std::vector<PitchPoint>{{5, 1.0f}, {4, 1.0f}}}) {
        const auto curve = make_pitch_curve(48000, 10, points);
        ASSERT_FALSE(curve);
        EXPECT_EQ(curve.error().message(), "invalid pitch analysis input: invalid source-time pitch point order or extent");
    }
}

TEST(PitchTrack, CollectPitchPoints) {
    const PitchTrack track = testing::make_track(4, 44100, [](std::size_t k) {
        return k == 2 ? std::nullopt : std::optional<float>(220.0f + static_cast<float>(k));
    });
    const auto curve = collect_pitch_points(track);
    ASSERT_TRUE(curve) << curve.error().message();
    EXPECT_EQ(curve->rate, 44100u);
    EXPECT_EQ(curve->frames, track.source_frames);
    // At 44100 Hz the hops fall on 705.6, 1411.2 and 2116.8. Rounding each from its own frame
    // number keeps errors from adding up; steps of 706 would reach 2118. The unvoiced frame stays
    // as a point, which keeps the gap in the curve.
    const std::vector<PitchPoint> expected{{0, 220.0f}, {706, 221.0f}, {1411, std::nullopt}, {2117, 223.0f}};
    EXPECT_TRUE(pitch_points_equal(curve->points, expected));

    const struct {
        const char* name;
        void (*spoil)(PitchTrack&);
    } faults[] = {
        {"repeated position", [](PitchTrack& t) { t.frames[2].source_position = t.frames[1].source_position; }},
        {"falling position", [](PitchTrack& t) { t.frames[2].source_position = 5; }},
        {"last position at the frame count", [](PitchTrack& t) { t.source_frames = t.frames.back().source_position; }},
    };
    for (const auto& c : faults) {
        SCOPED_TRACE(c.name);
        PitchTrack spoilt = track;
        c.spoil(spoilt);
        const auto failed = collect_pitch_points(spoilt);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().message(),
                  "invalid pitch analysis input: invalid source-time pitch point order or extent");
    }
    PitchTrack empty = track;
    empty.frames.clear();
    EXPECT_TRUE(collect_pitch_points(empty));
}

// At 48000 Hz frame 2 has analysis position 512 and source position 1536; moving either by one
// sample breaks the pair.
TEST(PitchTrack, FramesAreConsistent) {
    const PitchTrack track = testing::make_track(4, 48000, [](std::size_t) { return 300.0f; });
    EXPECT_TRUE(pitch_frames_are_consistent(track));
    const struct {
        const char* name;
        void (*spoil)(PitchFrame&);
    } faults[] = {
        {"analysis position off the hop grid", [](PitchFrame& f) { f.analysis_position += 1; }},
        {"source position not the rounded mapping", [](PitchFrame& f) { f.source_position += 1; }},
        {"raw confidence above 1", [](PitchFrame& f) { f.raw_confidence = 1.5f; }},
        {"negative confidence", [](PitchFrame& f) { f.confidence = -0.1f; }},
        {"NaN level", [](PitchFrame& f) { f.level_dbfs = kNaN; }},
        {"negative raw pitch", [](PitchFrame& f) { f.raw_pitch_hz = -1.0; }},
    };
    for (const auto& c : faults) {
        SCOPED_TRACE(c.name);
        PitchTrack spoilt = track;
        c.spoil(spoilt.frames[2]);
        EXPECT_FALSE(pitch_frames_are_consistent(spoilt));
    }
    // The last of the four frames starts at source sample 2304, and a take of 2304 samples ends at
    // 2303.
    PitchTrack short_take = track;
    short_take.source_frames = short_take.frames.back().source_position;
    EXPECT_FALSE(pitch_frames_are_consistent(short_take));
}

}  // namespace
}  // namespace pitch
