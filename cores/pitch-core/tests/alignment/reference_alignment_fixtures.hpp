#pragma once
// Small melodies for the alignment tests.

#include <cmath>
#include <cstdint>
#include <vector>

#include "pitch/alignment/reference_alignment.hpp"

namespace pitch::testing {

inline MelodyObservation observe(std::uint64_t id, std::uint64_t start, std::uint64_t end, float pitch,
                                 float confidence = 1.0f) {
    return {NoteId{id}, {start, end}, pitch, confidence};
}

// Hz of `semitones` above A4.
inline float semitones_hz(double semitones) { return static_cast<float>(440.0 * std::exp2(semitones / 12.0)); }

// Notes with ids first_id.., one per entry of `semitones`, `length` frames
// each with `gap` frames between them, starting at `start`.
inline std::vector<MelodyObservation> melody(std::uint64_t first_id, const std::vector<double>& semitones,
                                             std::uint64_t start, std::uint64_t length, std::uint64_t gap,
                                             float confidence = 1.0f) {
    std::vector<MelodyObservation> notes;
    std::uint64_t at = start;
    for (std::size_t k = 0; k < semitones.size(); ++k) {
        notes.push_back(observe(first_id + k, at, at + length, semitones_hz(semitones[k]), confidence));
        at += length + gap;
    }
    return notes;
}

// Pitch classes pairwise at least a whole tone apart.
inline const std::vector<double> kWholeTones{0, 2, 4, 6, 8};

}  // namespace pitch::testing
