/*
 * Checks key inference from the evidence bins up to the reported key. Most cases build notes with
 * note_at and pass them through infer_key_from_notes, while a few feed weights or bins directly to
 * reach one stage alone. Together they cover ranking, the lead that counts as confidence, thin or
 * empty input, the error kinds and the order of ties.
 */
#include "tonality/key_inference.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tonality {
namespace {

// Builds a note from a MIDI pitch against A4 = 440 Hz, so callers must pass 440.0 to the inference
// for the pitches to come back. The center is rounded to float, which can leak a tiny share into a
// neighbouring bin; tests built on it compare ranks and leads, not exact bins.
pitch::Note note_at(double midi, std::uint64_t length, float confidence = 1.0f) {
    // Shared by every call in the process, so notes lie end to end even across tests. Inference
    // uses only their lengths, so test order does not matter.
    static std::uint64_t cursor = 0;
    pitch::Note n;
    n.range = {cursor, cursor + length};
    cursor += length;
    n.center = static_cast<float>(440.0 * std::exp2((midi - 69.0) / 12.0));
    n.confidence = confidence;
    return n;
}

// Compares exactly, since both sides are the same float literals. Changing a profile value shifts
// the scores, and with them the leads the other tests expect.
TEST(KeyInference, ProfilesArePinned) {
    EXPECT_EQ(kMajorProfile, (std::array<float, 12>{6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f, 2.52f, 5.19f, 2.39f,
                                                    3.66f, 2.29f, 2.88f}));
    EXPECT_EQ(kMinorProfile, (std::array<float, 12>{6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f, 2.54f, 4.75f, 3.98f,
                                                    2.69f, 3.34f, 3.17f}));
}

TEST(KeyInference, Texts) {
    EXPECT_EQ(message(KeyInferenceError::InvalidEvidence), "pitch-class evidence must be finite and nonnegative");
    EXPECT_EQ(message(KeyInferenceError::InvalidThreshold), "key confidence threshold must be in 0..=1");
    EXPECT_EQ(message(KeyInferenceError::InvalidTimeline),
              "melody key regions need ordered disjoint pitch spans and a valid analysis window");
}

TEST(KeyInference, EvidenceSplitsBetweenNeighbours) {
    // 60.25 folds to 0.25, a quarter of the way from bin 0 to bin 1.
    const PitchWeight quarter[] = {{60.25, 1.0}};
    const auto e = pitch_class_evidence(quarter).value();
    EXPECT_FLOAT_EQ(e[0], 0.75f);
    EXPECT_FLOAT_EQ(e[1], 0.25f);
    // -0.5 wraps to 11.5 and splits evenly across the octave edge. The weight of 2 vanishes in
    // normalisation, leaving 0.5 and 0.5.
    const PitchWeight below_zero[] = {{-0.5, 2.0}};
    const auto wrapped = pitch_class_evidence(below_zero).value();
    EXPECT_FLOAT_EQ(wrapped[11], 0.5f);
    EXPECT_FLOAT_EQ(wrapped[0], 0.5f);
    const PitchWeight nan_weight[] = {{60.0, std::nan("")}};
    EXPECT_EQ(pitch_class_evidence(nan_weight).error(), KeyInferenceError::InvalidEvidence);
}

// Seven equal notes give about 0.14 per bin, enough to pass the thin-evidence check, so it is the
// small lead that withholds the key. C major scores about 0.637 and G major, the best key with
// other notes, about 0.618: a confidence near 0.03.
TEST(KeyInference, EvenScaleRanksFirstButIsNotReported) {
    std::vector<pitch::Note> notes;
    for (double midi : {60, 62, 64, 65, 67, 69, 71}) notes.push_back(note_at(midi, 1000));
    const KeyEstimate estimate = infer_key_from_notes(notes, 440.0).value();
    ASSERT_EQ(estimate.candidates.size(), 24u);
    EXPECT_EQ(estimate.candidates[0].tonic, 0);
    EXPECT_EQ(estimate.candidates[0].mode, KeyMode::Major);
    EXPECT_LT(estimate.confidence, 0.08f);
    EXPECT_FALSE(estimate.key);
}

TEST(KeyInference, WeightedTonicAndDominantAreReported) {
    std::vector<pitch::Note> notes;
    // C and G each take 4/13 of the weight and the other five notes 1/13, about 0.077, which still
    // counts as present.
    for (double midi : {60, 62, 64, 65, 67, 69, 71}) notes.push_back(note_at(midi, midi == 60 || midi == 67 ? 4000 : 1000));
    const KeyEstimate estimate = infer_key_from_notes(notes, 440.0).value();
    ASSERT_TRUE(estimate.key);
    EXPECT_EQ(estimate.key->tonic, 0);
    EXPECT_EQ(estimate.key->mode, KeyMode::Major);
    EXPECT_GE(estimate.confidence, 0.08f);
}

// The runner-up is the best key of another pitch set: an even scale's
// relative key scores right behind it and is passed over; melodies clearly in
// one key lead by far more than a steady tone, which names no key.
TEST(KeyInference, ConfidenceIsTheLeadOverTheBestKeyOfAnotherPitchSet) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, std::uint64_t>> notes;  // MIDI pitch, length
        std::uint8_t tonic;
        KeyMode mode;
        bool reported;
        bool relative_second;  // the relative key scores right behind the best
    };
    const Case cases[] = {
        {"the C major scale, even",
         {{60, 1000}, {62, 1000}, {64, 1000}, {65, 1000}, {67, 1000}, {69, 1000}, {71, 1000}},
         0, KeyMode::Major, false, true},
        {"C major, tonic and dominant held",
         {{60, 4000}, {62, 1000}, {64, 2000}, {65, 1000}, {67, 4000}, {69, 1000}, {71, 1000}, {72, 2000}},
         0, KeyMode::Major, true, false},
        {"A minor, tonic and dominant held",
         {{57, 4000}, {59, 1000}, {60, 2000}, {62, 1000}, {64, 4000}, {65, 1000}, {67, 1000}, {69, 2000}},
         9, KeyMode::Minor, true, false},
    };
    // A single pitch fills one bin, so infer_key returns before computing a lead and the
    // confidence stays at exactly 0.
    const std::vector<pitch::Note> steady = {note_at(69, 8000)};
    const KeyEstimate tone = infer_key_from_notes(steady, 440.0).value();
    EXPECT_FALSE(tone.key);
    EXPECT_EQ(tone.confidence, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<pitch::Note> notes;
        // MIDI 72 and 60 share a bin, so in the held C major case C ends up with 6000 of 16000.
        for (const auto& [midi, length] : c.notes) notes.push_back(note_at(midi, length));
        const KeyEstimate estimate = infer_key_from_notes(notes, 440.0).value();
        const KeyCandidate& best = estimate.candidates[0];
        EXPECT_EQ(best.tonic, c.tonic);
        EXPECT_EQ(best.mode, c.mode);
        EXPECT_EQ(estimate.key.has_value(), c.reported) << estimate.confidence;
        // Scored 0.12 and 0.15 (the parallel key of the same tonic and dominant runs second).
        if (c.reported) {
            // Stricter than the 0.08 needed for reporting, so these cases keep some margin above
            // the threshold.
            EXPECT_GT(estimate.confidence, 0.1f);
        }
        EXPECT_GT(estimate.confidence, tone.confidence);
        // Where the relative key runs second it is passed over: the lead is taken over the third.
        const std::uint8_t relative_tonic = (c.tonic + (c.mode == KeyMode::Major ? 9 : 3)) % 12;
        const KeyCandidate& second = estimate.candidates[1];
        const KeyCandidate& third = estimate.candidates[2];
        // Checked in both directions: the relative key must be second for the even scale and must
        // not be second for the held melodies.
        EXPECT_EQ(second.tonic == relative_tonic && second.mode != c.mode, c.relative_second);
        const KeyCandidate& runner_up = c.relative_second ? third : second;
        // Repeats the formula of infer_key on the returned candidates, so it fails if the
        // runner-up is picked from the wrong place in the ranking.
        EXPECT_FLOAT_EQ(estimate.confidence, (best.score - runner_up.score) / best.score)
            << "the lead over the best key of another pitch set";
    }
}

TEST(KeyInference, ThinEvidence) {
    std::vector<pitch::Note> triad;
    // Three bins of about a third each: strong evidence, but one pitch class short of the four
    // required. The ranking is still filled.
    for (double midi : {60, 64, 67}) triad.push_back(note_at(midi, 1000));
    const KeyEstimate from_triad = infer_key_from_notes(triad, 440.0).value();
    EXPECT_EQ(from_triad.candidates.size(), 24u);
    EXPECT_FALSE(from_triad.key);
    EXPECT_EQ(from_triad.confidence, 0.0f);

    // No notes means all-zero evidence, which succeeds with an empty ranking; check for that
    // before reading candidates[0].
    const KeyEstimate from_nothing = infer_key_from_notes({}, 440.0).value();
    EXPECT_TRUE(from_nothing.candidates.empty());
    // Zero confidence makes the weight zero, so this ends the same way as no notes at all.
    const std::vector<pitch::Note> unsure = {note_at(60, 1000, 0.0f)};
    EXPECT_TRUE(infer_key_from_notes(unsure, 440.0).value().candidates.empty());
}

TEST(KeyInference, Errors) {
    std::vector<pitch::Note> silent = {note_at(60, 1000)};
    silent[0].center = 0.0f;
    const auto refused = infer_key_from_notes(silent, 440.0);
    ASSERT_FALSE(refused);
    // The variant's type tells the stages apart: a bad center yields a HarmonyError, bad weights a
    // KeyInferenceError.
    EXPECT_EQ(std::get<harmony::HarmonyError>(refused.error()).message(),
              "invalid pitch: frequency must be positive and finite");
    // NaN times the length stays NaN and is refused when the bins are filled.
    std::vector<pitch::Note> nan_confidence = {note_at(60, 1000, std::nanf(""))};
    EXPECT_EQ(std::get<KeyInferenceError>(infer_key_from_notes(nan_confidence, 440.0).error()),
              KeyInferenceError::InvalidEvidence);
    // All-zero evidence alone would succeed, so this also shows that the threshold is checked
    // first.
    EXPECT_EQ(infer_key(PitchClassEvidence{}, 1.5f).error(), KeyInferenceError::InvalidThreshold);
    EXPECT_EQ(infer_key(PitchClassEvidence{}, std::nanf("")).error(), KeyInferenceError::InvalidThreshold);
}

TEST(KeyInference, EqualScoresKeepGenerationOrder) {
    // Uniform evidence scores every major key alike and every minor key alike.
    PitchClassEvidence uniform;
    uniform.fill(1.0f / 12.0f);
    // A threshold of 0 would accept a lead of 0; the separate test for positive confidence is what
    // leaves the key absent.
    const KeyEstimate estimate = infer_key(uniform, 0.0f).value();
    // Which mode wins depends on the two tables, so the test accepts either and checks only the
    // order within it.
    const bool majors_first = estimate.candidates[0].mode == KeyMode::Major;
    EXPECT_EQ(estimate.candidates[0].tonic, 0);
    for (std::size_t i = 0; i + 1 < 12; ++i) {
        // Strictly rising tonics from 0 across twelve entries can only be 0 to 11, the order in
        // which infer_key generates them.
        EXPECT_LT(estimate.candidates[i].tonic, estimate.candidates[i + 1].tonic);
        EXPECT_EQ(estimate.candidates[i].mode, majors_first ? KeyMode::Major : KeyMode::Minor);
    }
    EXPECT_FALSE(estimate.key);  // no lead at all
}

}  // namespace
}  // namespace tonality
