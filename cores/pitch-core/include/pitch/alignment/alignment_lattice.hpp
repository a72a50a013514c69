#pragma once
// Banded dynamic-time-warping search between the recording notes and the
// reference notes of one segment, with transposition estimate and per-pair
// confidences. Works on note summaries; every call is [any-thread].

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "pitch/alignment/reference_alignment.hpp"
#include "sync/cancel_token.hpp"

namespace pitch {

// Summary of one observation within its list.
struct MelodyFeature {
    bool has_previous = false;    // every note but the first
    double interval_cents = 0.0;  // cents minus the previous note's cents (0 for the first)
    double cents = 0.0;           // 1200 log2(pitch in Hz)
    double start_rel = 0.0;       // (start - first start) / total
    double end_rel = 0.0;         // (end - first start) / total
    double log_duration = 0.0;    // ln((end - start) / total)
    double confidence = 0.0;
};

// One pair of the path; indices count within the segment's lists.
struct AlignmentPair {
    std::size_t recording = 0;
    std::size_t reference = 0;
    float confidence = 0.0f;

    friend bool operator==(const AlignmentPair&, const AlignmentPair&) = default;
};

// total = last end - first start of the list; empty for an empty list.
std::vector<MelodyFeature> melody_features(std::span<const MelodyObservation> notes);

// Local cost of pairing r with f under transposition x (cents): octave,
// duration, position, pitch-class and interval terms.
double note_distance(const MelodyFeature& r, const MelodyFeature& f, double transposition_cents);

// Confidence of a pair whose best alternative path costs `margin` more; an
// infinite margin counts as fully clear. In 0..=1 for confidences in 0..=1.
float match_score(const MelodyFeature& r, const MelodyFeature& f, double margin, double transposition_cents);

// A consistent transposition between the lists in cents: 0 or 200..=1000 in
// whole semitones (one semitone, eleven and octaves are not reported).
// Cancelled when the token is set at a walking step.
[[nodiscard]] std::expected<double, AlignmentError> estimate_transposition(std::span<const MelodyFeature> recording,
                                                                           std::span<const MelodyFeature> reference,
                                                                           const concurrency::CancelToken& token);

// The cheapest monotone pairing of the lists, in time order, with confidences.
// Uses config.max_cells, band_notes and minimum_confidence; the cells used are
// added to `cell_counter`, shared by the segments of one alignment. Errors:
// Budget (checked before allocating), Allocation, BandTooNarrow, Cancelled.
// Empty lists give an empty path and use no cells.
[[nodiscard]] std::expected<std::vector<AlignmentPair>, AlignmentError> align_lattice(
    std::span<const MelodyObservation> recording, std::span<const MelodyObservation> reference,
    const AlignmentConfig& config, std::uint64_t& cell_counter, const concurrency::CancelToken& token);

// On a sparse path (3 P < R + A) scales each confidence by max(overlap,
// coverage), except on runs of three consecutive confident pairs whose
// intervals and rhythm agree. Cancelled when the token is set before a pair.
[[nodiscard]] std::expected<void, AlignmentError> adjust_low_coverage(std::span<const MelodyFeature> recording,
                                                                      std::span<const MelodyFeature> reference,
                                                                      std::vector<AlignmentPair>& path,
                                                                      float minimum_confidence,
                                                                      const concurrency::CancelToken& token);

namespace detail {

// Columns [lo, hi] of one lattice row.
struct LatticeRow {
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;

    friend bool operator==(const LatticeRow&, const LatticeRow&) = default;
};

// Band half-width: max(band_notes, q - floor(q / 2)) with q = ceil(A / R); R > 0.
std::uint64_t lattice_half_width(std::uint64_t recording_count, std::uint64_t reference_count,
                                 std::uint32_t band_notes);

// Row i of R + 1 rows around the diagonal to column A.
LatticeRow lattice_row(std::uint64_t recording_count, std::uint64_t reference_count, std::uint64_t half_width,
                       std::uint64_t row);

}  // namespace detail

}  // namespace pitch
