/*
 * Turns notes or weighted pitches into a ranked guess at the musical key. Control runs one way:
 * infer_key_from_notes weighs each note, pitch_class_evidence folds the weights into twelve bins,
 * normalise makes them sum to one, and infer_key scores every tonic and mode with score_key before
 * sorting. The winner's lead over the best key with different notes then decides whether a key is
 * named. Failures come back as error values, and no state is kept between calls.
 */
#include "tonality/key_inference.hpp"

#include "harmony/scale.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

namespace tonality {

namespace {

// Squared norms and winning scores at or below this count as zero, which keeps them out of the
// divisions in score_key and infer_key.
constexpr float kEpsilon = 1.1920928955078125e-07f;  // 2^-23

// Degree weights by interval above the tonic; 0 where the interval takes no part.
constexpr std::array<float, 12> kMajorDegrees = {1.0f, 0, 0.2f, 0, 0.9f, 0.18f, 0, 0.95f, 0, 0.16f, 0, 0.14f};
// Nonzero at 0, 2, 3, 5, 7, 8 and 10, the natural minor. A raised seventh (interval 11) adds
// nothing here and reaches the score only through the profile cosine.
constexpr std::array<float, 12> kMinorDegrees = {1.0f, 0, 0.18f, 0.9f, 0, 0.18f, 0, 0.95f, 0.14f, 0, 0.16f, 0};

// Bins finite and nonnegative with a finite sum; each divided by the sum.
std::expected<PitchClassEvidence, KeyInferenceError> normalise(const std::array<double, 12>& bins) {
    double sum = 0.0;
    for (double bin : bins) {
        if (!(std::isfinite(bin) && bin >= 0.0)) return std::unexpected(KeyInferenceError::InvalidEvidence);
        sum += bin;
    }
    // Finite bins can still overflow when added: two of 1e308 sum to infinity, and dividing by
    // that would turn the evidence into zeros.
    if (!std::isfinite(sum)) return std::unexpected(KeyInferenceError::InvalidEvidence);
    PitchClassEvidence evidence{};
    // Silence is a valid result, not an error. Returning the zeros avoids 0/0, and infer_key
    // recognises them later.
    if (sum == 0.0) return evidence;
    for (std::size_t i = 0; i < 12; ++i) evidence[i] = static_cast<float>(bins[i] / sum);
    return evidence;
}

// The key's pitch classes as a 12-bit mask from C (a relative major and minor share one).
std::uint16_t key_pitch_set(const KeyCandidate& key) {
    const std::uint16_t intervals = harmony::scale_mask(
        {key.mode == KeyMode::Major ? harmony::ScaleKind::Tag::Major : harmony::ScaleKind::Tag::Minor, 0});
    // Rotates left within twelve bits. For tonic 9, interval bit 3 moves to bit 12, which the mask
    // drops, while the right shift by 3 brings it back as bit 0.
    const unsigned rotated = (static_cast<unsigned>(intervals) << key.tonic) | (intervals >> (12 - key.tonic));
    return static_cast<std::uint16_t>(rotated & 0xFFFu);
}

}  // namespace

std::string_view message(KeyInferenceError error) {
    switch (error) {
    case KeyInferenceError::InvalidEvidence: return "pitch-class evidence must be finite and nonnegative";
    case KeyInferenceError::InvalidThreshold: return "key confidence threshold must be in 0..=1";
    case KeyInferenceError::InvalidTimeline:
        return "melody key regions need ordered disjoint pitch spans and a valid analysis window";
    }
    return {};
}

std::expected<PitchClassEvidence, KeyInferenceError> pitch_class_evidence(std::span<const PitchWeight> pitches) {
    std::array<double, 12> bins{};
    for (const PitchWeight& p : pitches) {
        if (!std::isfinite(p.pitch) || !(std::isfinite(p.weight) && p.weight >= 0.0)) {
            return std::unexpected(KeyInferenceError::InvalidEvidence);
        }
        // fmod keeps the sign of its input, so -0.5 stays -0.5 and needs the added 12 to become
        // 11.5.
        double pc = std::fmod(p.pitch, 12.0);
        if (pc < 0.0) pc += 12.0;
        const double floor_pc = std::floor(pc);
        const double f = pc - floor_pc;
        // The modulo matters when a tiny negative remainder plus 12 rounds to exactly 12.0;
        // without it the index would run past the last bin.
        const std::size_t i = static_cast<std::size_t>(floor_pc) % 12;
        bins[i] += (1.0 - f) * p.weight;
        // The upper neighbour wraps as well: pitch class 11.5 with weight 2 puts 1 in bin 11 and 1
        // in bin 0.
        bins[(i + 1) % 12] += f * p.weight;
    }
    return normalise(bins);
}

float score_key(const PitchClassEvidence& evidence, std::uint8_t tonic, KeyMode mode) {
    const auto& degrees = mode == KeyMode::Major ? kMajorDegrees : kMinorDegrees;
    const auto& profile = mode == KeyMode::Major ? kMajorProfile : kMinorProfile;
    float degree_term = 0.0f;
    float dot = 0.0f, evidence_squares = 0.0f, profile_squares = 0.0f;
    for (std::size_t k = 0; k < 12; ++k) {
        // Reads the bins starting at the tonic, so one table per mode serves all twelve tonics.
        // For tonic 7, k = 5 reads bin 0.
        const float e = evidence[(tonic + k) % 12];
        degree_term += degrees[k] * e;
        dot += e * profile[k];
        evidence_squares += e * e;
        profile_squares += profile[k] * profile[k];
    }
    float cosine = 0.0f;
    // Evidence that sums to one has squares of at least 1/12, so among normalised input only the
    // all-zero case skips the division and keeps a cosine of 0.
    if (evidence_squares > kEpsilon && profile_squares > kEpsilon) {
        cosine = dot / (std::sqrt(evidence_squares) * std::sqrt(profile_squares));
    }
    return 0.65f * degree_term + 0.35f * cosine;
}

std::expected<KeyEstimate, KeyInferenceError> infer_key(const PitchClassEvidence& raw, float threshold) {
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(threshold >= 0.0f && threshold <= 1.0f)) return std::unexpected(KeyInferenceError::InvalidThreshold);
    std::array<double, 12> bins{};
    std::copy(raw.begin(), raw.end(), bins.begin());
    // Normalises again so that direct callers may pass bins with any finite sum; the score and the
    // 0.045 cut below both assume shares of one.
    const auto evidence = normalise(bins);
    if (!evidence) return std::unexpected(evidence.error());
    KeyEstimate estimate;
    if (std::all_of(evidence->begin(), evidence->end(), [](float e) { return e == 0.0f; })) return estimate;

    for (std::uint8_t tonic = 0; tonic < 12; ++tonic) {
        for (KeyMode mode : {KeyMode::Major, KeyMode::Minor}) {
            estimate.candidates.push_back({score_key(*evidence, tonic, mode), tonic, mode});
        }
    }
    // Sorts downwards by score. Stability keeps tied keys in the order generated above: tonic
    // ascending, major before minor.
    std::stable_sort(estimate.candidates.begin(), estimate.candidates.end(),
                     [](const KeyCandidate& a, const KeyCandidate& b) { return std::strong_order(a.score, b.score) > 0; });

    // At least four pitch classes must each hold 4.5% of the evidence. With fewer, the ranking is
    // still returned, but without a key and with confidence 0.
    const auto present = std::count_if(evidence->begin(), evidence->end(), [](float e) { return e >= 0.045f; });
    if (present <= 3) return estimate;
    const KeyCandidate& best = estimate.candidates[0];
    if (best.score <= kEpsilon) return estimate;
    // The runner-up is the best key of another pitch set: the relative key
    // sings the same notes and would always score almost alike.
    const std::uint16_t best_set = key_pitch_set(best);
    // Dereferenced without an end check: only the relative key shares the winner's set, so the
    // other 22 candidates guarantee a match.
    const auto second = std::find_if(estimate.candidates.begin() + 1, estimate.candidates.end(),
                                     [&](const KeyCandidate& k) { return key_pitch_set(k) != best_set; });
    // The lead is relative to the winner's own score: 0.60 against 0.54 gives 0.10.
    estimate.confidence = std::min(std::max(best.score - second->score, 0.0f) / best.score, 1.0f);
    // The test against zero stops a tie from being reported when the threshold is 0.
    if (estimate.confidence > 0.0f && estimate.confidence >= threshold) estimate.key = best;
    return estimate;
}

std::expected<KeyEstimate, KeyError> infer_key_from_notes(std::span<const pitch::Note> notes, double a4_hz) {
    std::vector<PitchWeight> pitches;
    pitches.reserve(notes.size());
    for (const pitch::Note& note : notes) {
        const auto pitch = harmony::frequency_to_midi_pitch(a4_hz, note.center);
        // One unusable center fails the whole call, even if that note would have carried no
        // weight.
        if (!pitch) return std::unexpected(pitch.error());
        // The unit of length cancels out in normalisation, so only the notes' relative lengths
        // matter. Zero confidence or zero length contributes nothing.
        const double weight =
            static_cast<double>(note.confidence) * static_cast<double>(note.range.end - note.range.start);
        pitches.push_back({*pitch, weight});
    }
    const auto evidence = pitch_class_evidence(pitches);
    // A NaN or negative confidence is not checked in the loop; it surfaces here as
    // InvalidEvidence.
    if (!evidence) return std::unexpected(evidence.error());
    const auto estimate = infer_key(*evidence, 0.08f);
    if (!estimate) return std::unexpected(estimate.error());
    return *estimate;
}

}  // namespace tonality
