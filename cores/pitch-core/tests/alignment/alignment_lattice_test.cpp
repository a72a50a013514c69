/*
 * Checks the lattice that pairs the notes of a recording with those of a reference, from its band
 * and the distance between two notes up to whole paths and their confidences. Hand-built features
 * pin the cost terms one by one; generated melodies then go through `melody_features`,
 * `estimate_transposition` and `align_lattice`, where the terms act together.
 * `adjust_low_coverage` gets hand-written pairs, so its scaling is tested apart from the path
 * search. The cell counter given to `align_lattice` is both read and added to, so its starting
 * value matters.
 */
#include "pitch/alignment/alignment_lattice.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "alignment/reference_alignment_fixtures.hpp"

namespace pitch {
namespace {

using testing::melody;
using testing::observe;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds a feature directly, so that a case can vary one cost term while the others cancel.
// Without `interval`, `has_previous` is false and the 0.0 in `interval_cents` is only a filler;
// passing 0.0 would mean a repeated pitch.
MelodyFeature feature(double cents, double start_rel = 0.0, double log_duration = 0.0,
                      std::optional<double> interval = std::nullopt, double confidence = 1.0) {
    MelodyFeature f;
    f.cents = cents;
    f.start_rel = start_rel;
    f.end_rel = start_rel + std::exp(log_duration);
    f.log_duration = log_duration;
    f.has_previous = interval.has_value();
    f.interval_cents = interval.value_or(0.0);
    f.confidence = confidence;
    return f;
}

TEST(AlignmentLattice, Band) {
    // band_notes 1, R = 10, A = 40: q = 4, so w = max(1, 4 - 2) = 2.
    const std::uint64_t w = detail::lattice_half_width(10, 40, 1);
    EXPECT_EQ(w, 2u);
    // Row 5 is centred on 5 * 40 / 10 = 20, so w = 2 gives columns 18 to 22, both included. Rows 0
    // and 10 are cut at the lattice's edges.
    EXPECT_EQ(detail::lattice_row(10, 40, w, 5), (detail::LatticeRow{18, 22}));
    EXPECT_EQ(detail::lattice_row(10, 40, w, 0), (detail::LatticeRow{0, 2}));
    EXPECT_EQ(detail::lattice_row(10, 40, w, 10), (detail::LatticeRow{38, 40}));
    // q = ceil(41 / 10) = 5 gives 5 - 2 = 3; band_notes wins when larger.
    EXPECT_EQ(detail::lattice_half_width(10, 41, 1), 3u);
    EXPECT_EQ(detail::lattice_half_width(10, 41, 48), 48u);
}

TEST(AlignmentLattice, NoteDistanceTerms) {
    // `r` is the recording side and `f` the reference; the pitch error is r - f - x, taken modulo
    // an octave. In the semitone case 5000 - 4300 - 600 leaves 100 cents, charged at 100 / 190.
    // The octave count comes from the 700 cents before transposition, which round to one octave,
    // hence the 0.04 in both transposed cases.
    const struct Case {
        const char* name;
        MelodyFeature r, f;
        double x, expected;
    } cases[] = {
        {"equal", feature(5000), feature(5000), 0, 0.0},
        {"octave", feature(6200), feature(5000), 0, 0.04},
        {"octaves capped at 3", feature(5000 + 4800), feature(5000), 0, 0.12},
        {"50 cents", feature(5050), feature(5000), 0, 50.0 / 190.0},
        {"semitone off the transposition", feature(5000), feature(4300), 600, 100.0 / 190.0 + 0.04},
        {"fifth under transposition", feature(5000), feature(4300), 700, 0.04},
        {"position", feature(5000, 0.3), feature(5000, 0.2), 0, 0.85 * 0.1},
        {"duration", feature(5000, 0, std::log(0.5)), feature(5000, 0, std::log(0.25)), 0, 0.18 * std::log(2.0)},
        {"duration capped", feature(5000, 0, 0.0), feature(5000, 0, -3.0), 0, 0.36},
        {"interval", feature(5000, 0, 0, 100.0), feature(5000, 0, 0, 300.0), 0, 0.22 * 0.5},
        {"interval capped", feature(5000, 0, 0, 100.0), feature(5000, 0, 0, 900.0), 0, 0.22},
        {"interval needs both previous", feature(5000, 0, 0, 100.0), feature(5000), 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(note_distance(c.r, c.f, c.x), c.expected, 1e-12);  // sums of a few doubles
    }
}

TEST(AlignmentLattice, MatchScore) {
    const MelodyFeature r = feature(5000, 0, 0, std::nullopt, 0.8);
    const MelodyFeature f = feature(5000, 0.3, 0, std::nullopt, 0.9);  // distance 0.255
    // The score multiplies the note confidence 0.8, the lower of the two, by min(1, margin / 0.75)
    // and 1 - distance / 3. A margin of 0.375 therefore halves it, and a negative margin gives 0
    // rather than a negative score.
    const struct {
        double margin;
        float expected;
    } cases[] = {
        {kInf, static_cast<float>(0.8 * (1 - 0.255 / 3))},
        {0.375, static_cast<float>(0.8 * 0.5 * (1 - 0.255 / 3))},
        {-1.0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.margin);
        EXPECT_FLOAT_EQ(match_score(r, f, c.margin, 0), c.expected);
    }
    // Half an octave of pitch-class error, three octaves, a start offset of 1 and a capped
    // duration gap use up the whole score, so even an infinite margin leaves exactly 0.
    EXPECT_EQ(match_score(feature(5000), feature(5000 + 3 * 1200 + 600, 1.0, -3.0), kInf, 0), 0.0f);
}

TEST(AlignmentLattice, Transposition) {
    const std::vector<double> tune{0, 2, 4, 5, 7, 9};
    // The estimate is what must be added to reference cents, -100 * shift modulo 1200: 7 gives 500
    // and -2 gives 200. Shifts of 1 and -1 would give 1100 and 100, a semitone either way, and
    // must come back as 0. The two-pitch-class case has as many notes as `tune`, so only the lack
    // of distinct pitches holds the estimate back.
    const struct Case {
        const char* name;
        double shift;  // semitones from recording to reference
        std::vector<double> recording;
        float confidence;
        double expected;
    } cases[] = {
        {"reference a fifth up", 7, tune, 1.0f, 500},
        {"reference a tone down", -2, tune, 1.0f, 200},
        {"reference a tritone up", 6, tune, 1.0f, 600},
        {"one semitone is not reported", 1, tune, 1.0f, 0},
        {"eleven semitones are not reported", -1, tune, 1.0f, 0},
        {"octave is not reported", 12, tune, 1.0f, 0},
        {"two pitch classes are not enough", 7, {0, 2, 0, 2, 0, 2}, 1.0f, 0},
        {"uncertain notes do not count", 7, tune, 0.7f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> shifted;
        for (double s : c.recording) shifted.push_back(s + c.shift);
        const auto rec = melody_features(melody(1, c.recording, 0, 1000, 200, c.confidence));
        const auto ref = melody_features(melody(11, shifted, 0, 1000, 200, c.confidence));
        const auto x = estimate_transposition(rec, ref, concurrency::new_cancel_token());
        ASSERT_TRUE(x);
        EXPECT_EQ(*x, c.expected);
    }

    // The fifth: with the estimate the pitch-class errors vanish, only the
    // octave term of -700 cents (rounding to one octave) remains.
    const auto recording = melody(1, tune, 0, 1000, 200);
    std::vector<double> fifth;
    for (double s : tune) fifth.push_back(s + 7);
    const auto reference = melody(11, fifth, 0, 1000, 200);
    std::uint64_t cells = 0;
    // No offset is passed in, so `align_lattice` has to find the 500 cents itself. Without them
    // each pair would carry 500 cents of pitch-class error and the confidences below would be far
    // lower.
    const auto path = align_lattice(recording, reference, AlignmentConfig{}, cells, concurrency::new_cancel_token());
    ASSERT_TRUE(path);
    ASSERT_EQ(path->size(), tune.size());
    const auto rec = melody_features(recording);
    const auto ref = melody_features(reference);
    for (std::size_t k = 0; k < tune.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ((*path)[k].recording, k);
        EXPECT_EQ((*path)[k].reference, k);
        // 32-bit pitches put the cents off by about 1e-4, a pitch-class cost near 1e-6.
        EXPECT_NEAR(note_distance(rec[k], ref[k], 500), 0.04, 1e-5);
        EXPECT_NEAR((*path)[k].confidence, 1.0 - 0.04 / 3.0, 1e-5);
    }
}

TEST(AlignmentLattice, ExtraNoteIsSkipped) {
    // The recording sings one note the reference lacks.
    const auto recording = std::vector<MelodyObservation>{
        observe(1, 0, 1000, 440.0f), observe(2, 1000, 2000, 554.37f), observe(3, 2000, 3000, 622.25f),
        observe(4, 3000, 4000, 698.46f), observe(5, 4000, 5000, 880.0f)};
    const auto reference =
        std::vector<MelodyObservation>{observe(11, 0, 1250, 440.0f), observe(12, 1250, 2500, 554.37f),
                                       observe(13, 2500, 3750, 698.46f), observe(14, 3750, 5000, 880.0f)};
    // A non-zero start tells adding from overwriting: the counter must end at 37, not 30.
    std::uint64_t cells = 7;
    const auto path = align_lattice(recording, reference, AlignmentConfig{}, cells, concurrency::new_cancel_token());
    ASSERT_TRUE(path);
    ASSERT_EQ(path->size(), 4u);
    const std::size_t expected_recording[] = {0, 1, 3, 4};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ((*path)[k].recording, expected_recording[k]);
        EXPECT_EQ((*path)[k].reference, k);
    }
    // Six rows of five columns each, added to what the counter held.
    EXPECT_EQ(cells, 7u + 30u);
}

TEST(AlignmentLattice, ConfidenceFromTheBestAlternative) {
    // One note against two halves at the same pitch: pairing the first half
    // costs the duration term d0, the second half d0 + 0.85 * 0.5 more; both
    // paths skip the other half. The margin is 0.425.
    const std::vector<MelodyObservation> recording{observe(1, 0, 1000, 440.0f)};
    // The second half has a previous note but the recording's only note has none, so the interval
    // term stays out and the two alternatives differ by position alone.
    const std::vector<MelodyObservation> reference{observe(11, 0, 500, 440.0f), observe(12, 500, 1000, 440.0f)};
    std::uint64_t cells = 0;
    const auto path = align_lattice(recording, reference, AlignmentConfig{}, cells, concurrency::new_cancel_token());
    ASSERT_TRUE(path);
    ASSERT_EQ(path->size(), 1u);
    EXPECT_EQ((*path)[0].reference, 0u);
    const double d0 = 0.18 * std::log(2.0);
    // With d0 about 0.125 this is 0.567 * 0.958, about 0.543.
    EXPECT_NEAR((*path)[0].confidence, 0.425 / 0.75 * (1.0 - d0 / 3.0), 1e-6);  // rounded to f32
}

TEST(AlignmentLattice, EmptyListsAndBudget) {
    const auto notes = melody(1, std::vector<double>(100, 0.0), 0, 100, 0);
    std::uint64_t cells = 0;
    const auto token = concurrency::new_cancel_token();
    EXPECT_TRUE(align_lattice({}, notes, AlignmentConfig{}, cells, token)->empty());
    EXPECT_TRUE(align_lattice(notes, {}, AlignmentConfig{}, cells, token)->empty());
    EXPECT_EQ(cells, 0u);

    AlignmentConfig small;
    small.max_cells = 100;
    // A lattice for 100 notes a side needs more than 100 cells whatever its band. The refusal must
    // leave the counter at 0, so the budget is checked before cells are added.
    const auto refused = align_lattice(notes, notes, small, cells, token);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "reference alignment exceeds the 100-cell DTW budget");
    EXPECT_EQ(cells, 0u);

    // A counter already past the budget refuses even a tiny lattice.
    std::uint64_t spent = 101;
    EXPECT_EQ(align_lattice(std::span(notes).first(1), std::span(notes).first(1), small, spent, token).error(),
              AlignmentError{AlignmentError::Budget{100}});
}

TEST(AlignmentLattice, LowCoverage) {
    // Ten notes a side; the paths below cover few of them.
    const auto rec = melody_features(melody(1, {0, 4, 7, 12, 7, 4, 0, 4, 7, 12}, 0, 1000, 0));
    const auto ref_notes = melody(11, {0, 4, 7, 12, 7, 4, 0, 4, 7, 12}, 0, 1000, 0);
    const auto ref = melody_features(ref_notes);
    const auto token = concurrency::new_cancel_token();

    // Two pairs, coverage 3 * 2 / 20 = 0.3: full overlap keeps its confidence,
    // none falls to 0.3 of it.
    std::vector<AlignmentPair> two{{0, 0, 0.8f}, {1, 5, 0.8f}};
    // Recording note 1 lies at 0.1 to 0.2 of its melody and reference note 5 at 0.5 to 0.6, so
    // they share no time and the coverage itself becomes the factor. The confidences are rewritten
    // in place.
    ASSERT_TRUE(adjust_low_coverage(rec, ref, two, 0.55f, token));
    EXPECT_EQ(two[0].confidence, 0.8f);
    EXPECT_EQ(two[1].confidence, 0.8f * 0.3f);

    // Three consecutive confident pairs whose intervals and rhythm agree are
    // protected even without overlap; change one interval and they are not.
    const struct Case {
        const char* name;
        std::vector<double> reference_tune;
        float expected;
    } cases[] = {
        {"agreeing run", {0, 0, 0, 0, 0, 0, 4, 7, 5, 5}, 0.9f},
        {"interval differs", {0, 0, 0, 0, 0, 0, 6, 7, 5, 5}, 0.9f * 0.45f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto other = melody_features(melody(11, c.reference_tune, 0, 1000, 0));
        // These pairs set recording positions 0 to 0.3 against reference positions 0.5 to 0.8, so
        // none overlaps. Coverage is 3 * 3 / 20 = 0.45, the factor in the second case, where the
        // reference steps by 600 and 100 cents against the recording's 400 and 300.
        std::vector<AlignmentPair> run{{0, 5, 0.9f}, {1, 6, 0.9f}, {2, 7, 0.9f}};
        ASSERT_TRUE(adjust_low_coverage(rec, other, run, 0.55f, token));
        for (const AlignmentPair& p : run) EXPECT_EQ(p.confidence, c.expected);
    }

    // A dense path is left alone.
    std::vector<AlignmentPair> dense;
    // Seven pairs give 3 * 7 / 20 = 1.05. With the reference order reversed no pair overlaps in
    // time, so density alone keeps the confidences.
    for (std::size_t k = 0; k < 7; ++k) dense.push_back({k, 9 - k, 0.7f});
    ASSERT_TRUE(adjust_low_coverage(rec, ref, dense, 0.55f, token));
    for (const AlignmentPair& p : dense) EXPECT_EQ(p.confidence, 0.7f);
}

TEST(AlignmentLattice, PartialOverlapScales) {
    const auto rec =
        melody_features(std::vector<MelodyObservation>{observe(1, 0, 1000, 440.0f), observe(2, 1000, 2000, 440.0f)});
    const auto ref = melody_features(std::vector<MelodyObservation>{
        observe(11, 0, 1500, 440.0f), observe(12, 1500, 2000, 440.0f), observe(13, 2000, 2000 + 1, 440.0f)});
    // Coverage 3 / 5 = 0.6; recording [0, 0.5) against reference [0, 1500 / 2001) overlaps by 2/3.
    std::vector<AlignmentPair> one{{0, 0, 1.0f}};
    // The larger of coverage and overlap wins: 2/3 beats 0.6, so the confidence falls only to the
    // overlap.
    ASSERT_TRUE(adjust_low_coverage(rec, ref, one, 0.55f, concurrency::new_cancel_token()));
    EXPECT_EQ(one[0].confidence, static_cast<float>(0.5 / (1500.0 / 2001.0)));
}

// Cancelling before the first call makes the outcome certain: each function must notice the token
// even on a short input and return the error instead of a result.
TEST(AlignmentLattice, Cancelled) {
    const auto token = concurrency::new_cancel_token();
    token.cancel();
    const auto notes = melody(1, {0, 2, 4, 6}, 0, 1000, 0);
    const auto features = melody_features(notes);
    const AlignmentError cancelled{AlignmentError::Cancelled{}};
    std::uint64_t cells = 0;
    EXPECT_EQ(align_lattice(notes, notes, AlignmentConfig{}, cells, token).error(), cancelled);
    EXPECT_EQ(estimate_transposition(features, features, token).error(), cancelled);
    // One pair among eight notes is a coverage of 0.375, low enough to need adjusting, unlike a
    // dense path.
    std::vector<AlignmentPair> sparse{{0, 0, 1.0f}};
    EXPECT_EQ(adjust_low_coverage(features, features, sparse, 0.55f, token).error(), cancelled);
}

}  // namespace
}  // namespace pitch
