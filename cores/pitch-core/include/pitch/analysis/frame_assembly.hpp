#pragma once
// Turning per-hop estimates into a contour: level, peak gate and voicing
// thresholds per frame, then octave-jump and outlier repair over the track.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "pitch/analysis/contour_preparation.hpp"
#include "pitch/analysis/pitch_analysis_error.hpp"
#include "pitch/analysis/pitch_track.hpp"

namespace pitch {

// Frames of a contour over `analysis_samples` samples: max(1, floor(n / 256)).
constexpr std::uint64_t analysis_frame_count(std::uint64_t analysis_samples) {
    return analysis_samples < kAnalysisHop ? 1 : analysis_samples / kAnalysisHop;
}

// How well `window` repeats after `period` samples (linear interpolation
// between whole lags): 1 - sum (x - y)^2 / sum (x^2 + y^2), clamped to 0..=1;
// 1 when no sample pair fits (also for a negative or NaN period). [any-thread]
float periodicity_confidence(std::span<const float> window, float period);

// The analysis samples of frame `index`'s neighbourhood, [o - 256, o + 256)
// inside the take (o = 256 x index): what its level and a detector's
// periodicity are measured over. [any-thread]
std::span<const float> frame_neighbourhood(const AnalysisPcm& analysis, std::uint64_t index);

// Frame `index` (analysis position 256 x index) from a detector's estimate.
// Peak: largest magnitude in [o, o + 256); level: RMS over the neighbourhood
// divided by 512 even at the take's edges, in dBFS with a floor of -140.
// Gated confidence: raw_confidence x `periodicity` (for a detector whose
// confidence does not measure the audio's periodicity at its pitch; 1 for
// one whose does), or 0 when the peak is below 0.001.
// Voiced when the raw pitch lies in [min_hz, max_hz], the peak is at least
// 0.001, the gated confidence and the level reach their thresholds.
// [any-thread] Errors, in this order:
//  - Inference "nonfinite or invalid confidence": raw_confidence outside 0..=1 or NaN;
//  - Inference "detector returned an invalid pitch": raw pitch not finite and positive as f32;
//  - InvalidInput "source timestamp overflow": a position beyond 64 bits.
[[nodiscard]] std::expected<PitchFrame, PitchAnalysisError> assemble_pitch_frame(
    const AnalysisPcm& analysis, std::uint64_t index, std::optional<double> raw_pitch_hz, float raw_confidence,
    const DetectionThresholds& thresholds, float periodicity = 1.0f);

// The finished track: with repair_isolated_errors set and at least 3 frames,
// an interior voiced frame between voiced neighbours less than 85 cents apart
// is moved by octaves onto them, or, when far off and below 0.78 confidence,
// to their geometric mean; a candidate outside [min_hz, max_hz] is dropped.
// Decisions read the pitches as they were before the repair. Releases the
// analysis samples. [any-thread]
PitchTrack finish_pitch_track(AnalysisPcm analysis, PitchDetectorKind detector, std::vector<PitchFrame> frames,
                              const DetectionThresholds& thresholds);

}  // namespace pitch
