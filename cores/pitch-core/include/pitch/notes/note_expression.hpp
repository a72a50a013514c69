#pragma once
// Deriving a note from a stretch of a contour: center, confidence, curve and
// expression (drift, modulation, vibrato, glide).

#include <cstdint>
#include <expected>
#include <optional>

#include "pitch/notes/note_sequence.hpp"
#include "pitch/analysis/pitch_track.hpp"

namespace pitch {

// The note's fitted vibrato: sin_cents x sin(phi) + cos_cents x cos(phi), phi
// measured from the note's start. All zero when there is no fit.
struct VibratoPhase {
    double sin_cents = 0.0;
    double cos_cents = 0.0;
    double rate_hz = 0.0;
};

// The note over source frames [start, end) of `track`. Without voiced frames
// a manual center is required: InvalidInput "note range needs voiced analysis
// or a manually chosen center".
[[nodiscard]] std::expected<Note, NoteAnalysisError> analyze_note_range(const PitchTrack& track, NoteId id,
                                                                        std::uint64_t start, std::uint64_t end,
                                                                        std::optional<float> manual_center);

// Least-squares sine/cosine fit of the note's vibrato at its own rate;
// `sample_rate` is the rate its positions count in.
VibratoPhase fit_vibrato_phase(const Note& note, std::uint32_t sample_rate);

}  // namespace pitch
