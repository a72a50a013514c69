#pragma once
// The neural contour detector: the SwiftF0 model run through ONNX Runtime on
// the CPU, with the shared preparation, frame assembly and repair around it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>

#include "onnx/ort_library.hpp"
#include "pcm/audio_buffer.hpp"
#include "pitch/analysis/pitch_analysis_error.hpp"
#include "pitch/analysis/pitch_detector.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "sync/cancel_token.hpp"

namespace pitch {

// The pitch range the model covers, Hz, and the narrowest range it can search.
inline constexpr float kSwiftF0MinHz = 46.875f;
inline constexpr float kSwiftF0MaxHz = 2093.75f;
inline constexpr double kSwiftF0BinRatio = 1.0412452;

// Frames per model run, and the context each run sees around them.
inline constexpr std::uint64_t kSwiftF0ChunkFrames = 1875;
inline constexpr std::uint64_t kSwiftF0LeadingContextFrames = 11;
inline constexpr std::uint64_t kSwiftF0TrailingContextSamples = 2560;

namespace detail {
struct SwiftF0State;
}

// One open model session behind a lock: one model run at a time per detector,
// while preparation and frame assembly of concurrent detections run outside it.
// Shared by reference count between the engine and running analyses.
class SwiftF0Detector final : public PitchDetector {
public:
    explicit SwiftF0Detector(std::unique_ptr<detail::SwiftF0State> state);
    ~SwiftF0Detector() override;

    PitchDetectorKind kind() const override { return PitchDetectorKind::SwiftF0; }

    // detect_pitch_swiftf0 on this detector. [any-thread]
    using PitchDetector::detect;
    [[nodiscard]] std::expected<PitchTrack, PitchAnalysisError> detect(
        const pcm::AudioBuffer& take, const DetectionThresholds& thresholds, const concurrency::CancelToken& token,
        const ProgressCallback& progress, const resample::ConversionBlocks& blocks) const override;

    detail::SwiftF0State& state() const { return *state_; }

private:
    std::unique_ptr<detail::SwiftF0State> state_;
};

// [any-thread] Whether this build carries its own copy of the model (a build
// made without the shared models folder does not).
bool swiftf0_model_carried();

// [any-thread] Opens the model session: `cpu_threads` intra-op threads without spinning, the
// model read from `model_path` when given (else the carried copy), which must have the SwiftF0
// 0.3.0 file's length and SHA-256, and the runtime bound through bind_verified_ort.
// Errors: InvalidInput "SwiftF0 CPU thread count must be between 1 and 64" for a count outside
// 1..=64; ModelUnavailable "<path>: <system error>" when the model file cannot be read, or
// "this build carries no pitch model" without a path in a build that carries none;
// ModelIdentity for another length (not hashed) or digest; ModelUnavailable with the binding's
// text, or when session options cannot be made; Inference with the runtime's text when the
// configuration entry or the session is refused; Inference "SwiftF0 input or output names
// differ from the contract" unless the inputs are "audio", "fmin", "fmax" and the outputs
// "pitch", "confidence", in this order.
[[nodiscard]] std::expected<std::shared_ptr<SwiftF0Detector>, PitchAnalysisError> open_swiftf0_session(
    const onnx::OrtLibraryIdentity& runtime, const std::optional<std::filesystem::path>& model_path,
    std::uint64_t cpu_threads);

// [any-thread] The contour of `take`. The range is narrowed to what the model covers and then
// replaces the caller's everywhere; the take is analysed in runs of 1875 frames, each seeing 11
// frames before it and 2560 samples after it. Progress (0, total), then after every run.
// Cancelling ends a run in progress. Errors: those of validate_detection_thresholds and
// prepare_analysis_pcm; InvalidInput "SwiftF0 range must cover at least one model bin";
// Cancelled; Inference "SwiftF0 session is poisoned" after a run threw; Inference with the
// runtime's text when a run fails; Inference "SwiftF0 output is missing pitch" (or
// confidence), or the binding's text for another element type; Inference "SwiftF0 returned
// shapes <[dims]> and <[dims]> for <F> frames" unless both outputs are 1 x F; frame assembly's
// errors. No partial track is returned.
[[nodiscard]] std::expected<PitchTrack, PitchAnalysisError> detect_pitch_swiftf0(
    const SwiftF0Detector& detector, const pcm::AudioBuffer& take, const DetectionThresholds& thresholds,
    const concurrency::CancelToken& token, const ProgressCallback& progress,
    const resample::ConversionBlocks& blocks = {});

}  // namespace pitch
