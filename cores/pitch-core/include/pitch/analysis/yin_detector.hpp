#pragma once
// The YIN contour detector: a YIN estimate per hop of 256 analysis samples on
// a window centred at the hop's start, framed and repaired like every contour.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fft/fft_vector.hpp"
#include "fft/real_fft.hpp"
#include "pitch/analysis/pitch_analysis_error.hpp"
#include "pitch/analysis/pitch_detector.hpp"
#include "pitch/analysis/pitch_track.hpp"

namespace pitch {

// No estimate when a window's sum of squared samples is below this.
inline constexpr float kYinPowerThreshold = 0.01f;

// Window length for `min_hz`: the next power of two at or above
// ceil(48000 / min_hz) (three periods at 16000 Hz), at least 512; at most
// 4096, the length for 16 Hz, also for lower or NaN min_hz.
std::size_t yin_window_length(float min_hz);

// The estimator's clarity threshold: confidence_threshold clamped to 0.6..=0.95.
float yin_clarity_threshold(float confidence_threshold);

// Working memory of the estimator for one window length w: the transform of
// size w and the difference function over lags 0 .. w/2 (half the window is
// padding for the lags). Prepared again when the length changes. Not shared.
class YinScratch {
public:
    YinScratch() = default;

    // Sizes the buffers for `window_length`; nothing happens when they already
    // fit. Error: Inference with the transform library's text.
    [[nodiscard]] std::expected<void, PitchAnalysisError> prepare(std::size_t window_length);
    std::size_t window_length() const noexcept { return window_length_; }

private:
    friend std::expected<std::optional<float>, PitchAnalysisError> estimate_yin_frame(
        std::span<const float>, std::uint32_t, const DetectionThresholds&, YinScratch&);

    std::size_t window_length_ = 0;
    std::shared_ptr<const fft::RealFft> transform_;
    fft::FftVector<float> head_;  // the first w/2 samples, zero-padded to w
    fft::FftVector<float> correlation_;
    fft::FftVector<std::complex<float>> head_bins_;
    fft::FftVector<std::complex<float>> window_bins_;
    std::vector<double> energy_;  // running sum of squares, w + 1 values
    std::vector<double> difference_;  // w/2 lags
    std::vector<double> normalised_;  // by the cumulative mean, w/2 lags
};

// One YIN estimate of `window` at `rate` Hz, in Hz: the published method (the
// difference function through the transform, cumulative-mean normalisation,
// the first dip below 1 - clarity deciding whether there is an estimate and,
// when a later lag falls below 0.1 at a frequency in range, that dip as the
// period, each followed to its minimum, parabolic refinement of that lag on
// the difference function). None when the window has fewer than 2 samples, the rate is 0,
// the power is below kYinPowerThreshold, no dip clears the threshold, or the
// frequency lies outside [min_hz, max_hz]. [any-thread with its own scratch]
// Error: Inference with the transform library's text.
[[nodiscard]] std::expected<std::optional<float>, PitchAnalysisError> estimate_yin_frame(
    std::span<const float> window, std::uint32_t rate, const DetectionThresholds& thresholds, YinScratch& scratch);

// The contour of `take`: thresholds, cancellation, preparation, one estimate
// and frame per hop in time order, cancellation again, repair. The raw
// confidence of an estimate is the window's normalised periodicity at the
// estimated period. Progress: (0, total), then every 64 frames and at the end.
// [any-thread] Errors: those of validate_detection_thresholds,
// prepare_analysis_pcm, assemble_pitch_frame and estimate_yin_frame;
// Cancelled when `token` is set before preparation, before a frame or after
// the last one.
[[nodiscard]] std::expected<PitchTrack, PitchAnalysisError> detect_pitch_yin(const pcm::AudioBuffer& take,
                                                                            const DetectionThresholds& thresholds,
                                                                            const concurrency::CancelToken& token,
                                                                            const ProgressCallback& progress,
                                                                            const resample::ConversionBlocks& blocks = {});

// Stateless; any number of detections may run at once.
class YinDetector final : public PitchDetector {
public:
    PitchDetectorKind kind() const override { return PitchDetectorKind::Yin; }

    using PitchDetector::detect;
    [[nodiscard]] std::expected<PitchTrack, PitchAnalysisError> detect(
        const pcm::AudioBuffer& take, const DetectionThresholds& thresholds, const concurrency::CancelToken& token,
        const ProgressCallback& progress, const resample::ConversionBlocks& blocks) const override {
        return detect_pitch_yin(take, thresholds, token, progress, blocks);
    }
};

}  // namespace pitch
