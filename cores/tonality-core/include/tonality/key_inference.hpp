#pragma once
// The musical key of a take from its notes: a duration- and confidence-weighted
// pitch-class histogram scored against all 24 major and minor keys.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "harmony/harmony_error.hpp"
#include "pitch/notes/note_sequence.hpp"

namespace tonality {

enum class KeyMode : std::uint8_t { Major = 0, Minor = 1 };

struct KeyCandidate {
    float score = 0.0f;       // higher fits better
    std::uint8_t tonic = 0;   // pitch class 0..11 from C
    KeyMode mode = KeyMode::Major;
    friend bool operator==(const KeyCandidate&, const KeyCandidate&) = default;
};

struct KeyEstimate {
    std::vector<KeyCandidate> candidates;  // all 24 keys, best first; empty for all-zero evidence
    std::optional<KeyCandidate> key;       // absent when the evidence is thin or the winner unclear
    // 0..=1, the winner's lead over the runner-up, the best key of another
    // pitch set (the winner's relative major or minor is passed over).
    float confidence = 0.0f;
};

enum class KeyInferenceError : std::uint8_t { InvalidEvidence, InvalidThreshold, InvalidTimeline };

std::string_view message(KeyInferenceError error);

// Twelve normalised bins from C.
using PitchClassEvidence = std::array<float, 12>;

struct PitchWeight {
    double pitch;   // fractional MIDI semitones
    double weight;  // nonnegative
};

// The published Krumhansl-Kessler key profiles, from the tonic upwards.
inline constexpr std::array<float, 12> kMajorProfile = {6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f,
                                                        2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f};
inline constexpr std::array<float, 12> kMinorProfile = {6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f,
                                                        2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f};

// Splits every weight between the two nearest pitch classes and normalises.
[[nodiscard]] std::expected<PitchClassEvidence, KeyInferenceError> pitch_class_evidence(
    std::span<const PitchWeight> pitches);

// 0.65 x degree term + 0.35 x profile cosine.
float score_key(const PitchClassEvidence& evidence, std::uint8_t tonic, KeyMode mode);

// Ranks the 24 keys; reports the best when its lead over the best key of
// another pitch set reaches `threshold` (0..=1).
[[nodiscard]] std::expected<KeyEstimate, KeyInferenceError> infer_key(const PitchClassEvidence& evidence,
                                                                      float threshold);

using KeyError = std::variant<harmony::HarmonyError, KeyInferenceError>;

// Evidence from note centers (against `a4_hz`) weighted by confidence x length,
// then infer_key with threshold 0.08. A center that is not a positive finite
// frequency gives InvalidPitch "frequency must be positive and finite".
[[nodiscard]] std::expected<KeyEstimate, KeyError> infer_key_from_notes(std::span<const pitch::Note> notes,
                                                                        double a4_hz);

}  // namespace tonality
