#pragma once
// Internals of the SwiftF0 detector: the model's identity, the session state,
// the run plan of a take and one model run.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "onnx/ort_library.hpp"
#include "onnx/session.hpp"
#include "pitch/analysis/pitch_analysis_error.hpp"
#include "pitch/analysis/swiftf0_detector.hpp"
#include "sync/cancel_token.hpp"

namespace pitch::detail {

// The model file the application carries, embedded at build time.
std::span<const std::uint8_t> carried_swiftf0_model();

struct SwiftF0ModelIdentity {
    std::uint64_t length = 0;
    std::string sha256;  // lowercase hexadecimal
};

// The SwiftF0 0.3.0 model file's.
SwiftF0ModelIdentity swiftf0_model_identity();

struct SwiftF0State {
    explicit SwiftF0State(onnx::Session opened) : session(std::move(opened)) {}

    std::mutex lock;
    bool poisoned = false;  // a run threw while holding the lock
    onnx::Session session;
};

// open_swiftf0_session with another expected model identity; the carried model is used
// when no path is given.
[[nodiscard]] std::expected<std::shared_ptr<SwiftF0Detector>, PitchAnalysisError> open_swiftf0_session_expecting(
    const onnx::OrtLibraryIdentity& runtime, const std::optional<std::filesystem::path>& model_path,
    std::uint64_t cpu_threads, const SwiftF0ModelIdentity& expected);

// One model run: frames [first_frame, end_frame) of the take, computed from the analysis
// samples [sample_start, sample_end), whose first frame is context_frame.
struct SwiftF0Chunk {
    std::uint64_t first_frame = 0;
    std::uint64_t end_frame = 0;
    std::uint64_t context_frame = 0;
    std::uint64_t sample_start = 0;
    std::uint64_t sample_end = 0;

    friend bool operator==(const SwiftF0Chunk&, const SwiftF0Chunk&) = default;
};

// The runs over `analysis_samples` samples (at least one).
std::vector<SwiftF0Chunk> plan_swiftf0_chunks(std::uint64_t analysis_samples);

// The model's raw estimate for every frame of its input.
struct SwiftF0ChunkOutput {
    std::vector<double> pitch_hz;
    std::vector<float> confidence;
};

// [any-thread] One run of the model over `audio` with the range [fmin_hz, fmax_hz], under the
// detector's lock, terminated when `token` is cancelled. Errors: Cancelled, and the Inference
// cases of detect_pitch_swiftf0 (poisoned, run failure, missing output, element type, shapes).
[[nodiscard]] std::expected<SwiftF0ChunkOutput, PitchAnalysisError> run_swiftf0_chunk(
    const SwiftF0Detector& detector, std::span<const float> audio, float fmin_hz, float fmax_hz,
    const concurrency::CancelToken& token);

}  // namespace pitch::detail
