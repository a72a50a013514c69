#pragma once
// Per-frame evidence that a new note begins inside one voiced run: a pitch
// score (a step or a ramp to a new level, vibrato excluded) and a level score
// (a level dip with a spectral onset).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "pitch/notes/note_segmentation.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "sync/cancel_token.hpp"

namespace pitch {

// Lag limits of the local vibrato test for a frame duration T in seconds.
struct VibratoWindows {
    std::uint64_t step = 1;     // W = max(1, ceil(0.008 / T)) frames
    std::uint64_t min_lag = 3;  // max(round(1 / (8.5 W T)), 3), in steps of W
    std::uint64_t max_lag = 0;  // round(1 / (3.5 W T)), in steps of W
};

// Computed in f32, rounding half away from zero, saturating. [any-thread]
VibratoWindows vibrato_windows(float frame_seconds);

struct BoundaryScore {
    float pitch_score = 0.0f;  // >= 0
    float level_score = 0.0f;  // >= 0
};

struct BoundaryEvidence {
    std::vector<float> cents;           // 1200 log2(pitch) per frame, f32
    std::vector<BoundaryScore> scores;  // frame offsets N ..= n - N; index 0 is frame N
};

// Frames where the contour turned by at least 49.5 cents, ascending.
// Errors: Cancelled (tested every 128 frames). [any-thread]
[[nodiscard]] std::expected<std::vector<std::size_t>, NoteAnalysisError> contour_turning_points(
    std::span<const float> cents, const concurrency::CancelToken& cancel);

// Per frame the period in frames of the vibrato cycle found around it, 0 where
// none. Errors: Cancelled (tested every 128 windows). [any-thread]
[[nodiscard]] std::expected<std::vector<std::uint64_t>, NoteAnalysisError> vibrato_cycle_marks(
    std::span<const float> cents, std::span<const std::size_t> turning_points, float frame_seconds,
    float change_cents, const concurrency::CancelToken& cancel);

// Period in frames (at most i) of a vibrato around frame i, found by
// autocorrelation of the detrended, decimated contour; none when the contour
// does not swing by 125 cents or no lag qualifies. [any-thread]
std::optional<std::uint64_t> local_vibrato_period(const VibratoWindows& windows, std::span<const float> cents,
                                                  std::size_t i, float change_cents);

// A ramp of the contour at frame i: the four frames i-6 .. i-3 and the four
// frames i+2 .. i+5 lie at least change_cents apart, each group narrow, the
// contour crosses their midpoint between frames i-1 and i, rises steeply
// there and stays on the new side (the mean of the three frames ending at
// i+11). Score 0 (and midpoint 0) when it does not apply, also for i < 6 or
// fewer than 7 frames from i on. [any-thread]
struct ContourRamp {
    float score = 0.0f;
    float midpoint = 0.0f;  // cents, halfway between the two groups
};
ContourRamp contour_ramp(std::span<const float> cents, std::size_t i, float change_cents);

// The evidence of one run of voiced frames. `flux` holds one value per frame
// (missing values count as 0), `frame_seconds` is T. Scores are empty when
// the run is shorter than 2 N or N < 2. Errors: Cancelled. [any-thread]
[[nodiscard]] std::expected<BoundaryEvidence, NoteAnalysisError> boundary_evidence(
    std::span<const PitchFrame> frames, std::span<const float> flux, float frame_seconds,
    const NoteSegmentation& settings, const concurrency::CancelToken& cancel);

}  // namespace pitch
