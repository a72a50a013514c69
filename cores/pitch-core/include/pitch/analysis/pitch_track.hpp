#pragma once
// A detected pitch contour: mono analysis audio at 16000 Hz, one frame per
// 256 analysis samples, with every position also on the take's own clock.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pitch/analysis/pitch_analysis_error.hpp"
#include "pitch/correction/pitch_curve.hpp"

namespace pitch {

inline constexpr std::uint32_t kAnalysisRate = 16000;
inline constexpr std::uint32_t kAnalysisHop = 256;

enum class PitchDetectorKind : std::uint8_t { SwiftF0 = 0, Yin = 1 };

// "swift-f0-v030" or "yin".
std::string_view detector_kind_text(PitchDetectorKind kind);

struct PitchFrame {
    std::uint64_t analysis_position = 0;  // 256 x frame index, 16000 Hz clock
    std::uint64_t source_position = 0;    // the same instant on the take's clock, rounded half up
    std::optional<double> raw_pitch_hz;   // detector estimate before gating
    float raw_confidence = 0.0f;          // 0..=1
    float confidence = 0.0f;              // raw_confidence, or 0 where the frame's peak is below 0.001
    std::optional<float> pitch;           // accepted pitch, Hz; present exactly for voiced frames
    float level_dbfs = -140.0f;           // RMS level of the frame's neighbourhood; -140 floor
    friend bool operator==(const PitchFrame&, const PitchFrame&) = default;
};

struct PitchTrack {
    PitchDetectorKind detector = PitchDetectorKind::Yin;
    std::uint32_t source_rate = 0;  // 8000..=192000 Hz
    std::uint32_t analysis_rate = kAnalysisRate;
    std::uint64_t source_frames = 0;
    std::uint32_t analysis_hop = kAnalysisHop;
    std::vector<PitchFrame> frames;  // max(1, floor(n / 256)) for n analysis samples
    friend bool operator==(const PitchTrack&, const PitchTrack&) = default;
};

// Source position of an analysis position: (a x source + analysis / 2) / analysis
// in 128-bit arithmetic; none when the result does not fit 64 bits or analysis is 0.
std::optional<std::uint64_t> analysis_to_source_position(std::uint64_t analysis_position, std::uint32_t source_rate,
                                                         std::uint32_t analysis_rate);

// Number of frames whose source position lies below `source_position`
// (binary search; frames are in time order).
std::size_t frames_before(const PitchTrack& track, std::uint64_t source_position);

// Every frame sits at i x hop, maps to its source position exactly and inside
// the take, has confidences in 0..=1, a finite level and a positive finite raw
// pitch when it has one. Geometry (hop, length, frame count) is not checked.
bool pitch_frames_are_consistent(const PitchTrack& track);

// Settings every detector receives.
struct DetectionThresholds {
    float min_hz = 46.875f;
    float max_hz = 2093.75f;
    float confidence_threshold = 0.5f;  // 0..=1
    float min_level_dbfs = -65.0f;      // -140..=0
    bool repair_isolated_errors = true;
};

// min_hz finite and >= 16, max_hz finite, <= 8000 and > min_hz, confidence in
// 0..=1, level in -140..=0; otherwise InvalidInput
// "invalid pitch range, confidence or level threshold".
[[nodiscard]] std::expected<void, PitchAnalysisError> validate_detection_thresholds(const DetectionThresholds& t);

// Same length and every field equal frame by frame (NaN equals nothing).
bool pitch_frames_equal(std::span<const PitchFrame> a, std::span<const PitchFrame> b);

// The contour as a curve on the take's clock: one point per frame at its
// source position with its pitch (none where unvoiced), `frames` the source
// frame count and `rate` the source rate. [any-thread] Error: InvalidInput
// "invalid source-time pitch point order or extent" when the positions do not
// rise strictly or the last one is not below the source frame count.
[[nodiscard]] std::expected<PitchCurve, PitchAnalysisError> collect_pitch_points(const PitchTrack& track);

}  // namespace pitch
