#pragma once
// Frame arithmetic shared by the synthesis methods: selections to output
// ranges and source context, where a target differs from a reference curve,
// and which stretches must be rendered again when a target changes.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "pitch/notes/note_sequence.hpp"
#include "pitch/analysis/pitch_analysis_error.hpp"
#include "pitch/correction/pitch_curve.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "pitch/synthesis/synthesis_error.hpp"

namespace pitch {

struct RenderGeometry {
    std::uint64_t context_start = 0;  // source frames the render reads
    std::uint64_t context_end = 0;
    std::uint64_t selection_start = 0;  // requested source frames
    std::uint64_t selection_end = 0;
    std::uint64_t output_start = 0;  // the selection in output frames
    std::uint64_t output_end = 0;
    std::uint32_t output_rate = 0;  // Hz
};

// Ascending, non-empty, non-touching ranges of source frames.
using PitchChangeIntervals = std::vector<FrameRange>;

// (s x N + floor(H / 2)) / H in 128 bits; Capacity when it does not fit 64 bits.
[[nodiscard]] std::expected<std::uint64_t, SynthesisError> output_frame_of(std::uint64_t source_frame,
                                                                           std::uint32_t source_rate,
                                                                           std::uint32_t output_rate);

// Selection (absent: the whole take) and output rate (0: the source rate) to
// the render's ranges, with the interpolation margin of a rate change.
[[nodiscard]] std::expected<RenderGeometry, SynthesisError> resolve_render_geometry(
    std::uint32_t source_rate, std::uint64_t source_frames, std::optional<FrameRange> selection,
    std::uint32_t output_rate);

// Ranges of [0, reference.frames) where target and reference are both voiced
// and differ by more than 0.005 cents.
PitchChangeIntervals edited_pitch_regions(const PitchCurve& reference, const PitchCurve& target);

// The frames a voiced run's epochs may be carried into: up to 25 ms either
// side and half-way to the neighbouring runs, which end at `before` and start
// at `after`.
FrameRange epoch_carry_window(FrameRange run, std::uint64_t before, std::uint64_t after, std::uint32_t rate);

// Stretches to render again when the target changes from `old_target` to
// `new_target`, widened to the epoch carry window where they meet an
// unvoiced frame of `clock`; InvalidInput "mismatched pitch change clocks" when either
// target is on another clock than `clock`.
[[nodiscard]] std::expected<PitchChangeIntervals, SynthesisError> merge_pitch_changes(const PitchCurve& clock,
                                                                                      const PitchCurve& old_target,
                                                                                      const PitchCurve& new_target);

// The same, confined to `windows` in the given order.
[[nodiscard]] std::expected<PitchChangeIntervals, SynthesisError> merge_pitch_changes_with_regions(
    const PitchCurve& clock, const PitchCurve& old_target, const PitchCurve& new_target,
    std::span<const FrameRange> windows);

// Consistency of a stored contour: geometry, positions, confidences, levels
// and raw pitches.
[[nodiscard]] std::expected<void, PitchAnalysisError> validate_pitch_frames(const PitchTrack& track);

}  // namespace pitch
