/*
 * Runs the SwiftF0 model through ONNX Runtime and turns its output into a PitchTrack. Opening
 * takes the model from a given path or from the build, checks its length and SHA-256, binds the
 * runtime and only then creates the session. Detection narrows the range to what the model
 * supports, prepares the analysis PCM, runs it chunk by chunk and assembles frames whose
 * confidence is scaled by how well the audio repeats at the reported period. Runs on one detector
 * share a session behind a mutex, and an exception during a run poisons that session for later
 * runs.
 */
#include "pitch/analysis/swiftf0_detector.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <system_error>

#include "onnx/ort_binding.hpp"
#include "onnx/sha256.hpp"
#include "platform/bounded_read.hpp"
#include "pitch/analysis/contour_preparation.hpp"
#include "pitch/analysis/frame_assembly.hpp"
#include "analysis/swiftf0_model.hpp"

namespace pitch {

namespace {

using Kind = PitchAnalysisError::Kind;

PitchAnalysisError error(Kind kind, std::string detail = {}) { return {kind, std::move(detail)}; }

std::string shape_text(const std::vector<std::int64_t>& shape) {
    return fmt::format("[{}]", fmt::join(shape, ", "));
}

// The model file's bytes, read up to one byte past the expected length.
std::expected<std::vector<std::uint8_t>, PitchAnalysisError> read_model_file(const std::filesystem::path& path,
                                                                             std::uint64_t expected_length) {
    // The extra byte lets a file that is too long show itself without being loaded whole. Such a
    // file ends as ModelIdentity either way: through TooLarge here, or through the length check
    // after reading.
    auto bytes = platform::read_bounded_file(path, expected_length + 1);
    if (bytes) return std::move(*bytes);
    const platform::BoundedReadError& failure = bytes.error();
    switch (failure.kind) {
    case platform::BoundedReadError::Kind::TooLarge: return std::unexpected(error(Kind::ModelIdentity));
    case platform::BoundedReadError::Kind::NotRegularFile:
        return std::unexpected(error(Kind::ModelUnavailable, path.string() + ": not a regular file"));
    case platform::BoundedReadError::Kind::Io: break;
    }
    // An Os failure carries an errno-style code that generic_category turns into text; other
    // failures describe themselves.
    const std::string system = failure.io.kind == platform::IoError::Kind::Os
                                   ? std::generic_category().message(failure.io.os_code)
                                   : failure.io.message();
    return std::unexpected(error(Kind::ModelUnavailable, path.string() + ": " + system));
}

// The model's confidence is a probability rounded to float32, which can land a
// few units in the last place beyond 0 or 1; that is rounding, not a fault.
float model_confidence(float confidence) {
    // 2^-20 is about 9.5e-7, or eight float steps above 1. A confidence of 1.0000005 becomes 1,
    // while 1.1 or NaN passes through unchanged and is refused by assemble_pitch_frame.
    constexpr float kRounding = 1.0f / (1 << 20);
    if (confidence > 1.0f && confidence <= 1.0f + kRounding) return 1.0f;
    if (confidence < 0.0f && confidence >= -kRounding) return 0.0f;
    return confidence;
}

// The model reads voicing over about four hops around a frame and goes on
// hearing a pitch through a breathy consonant, a quiet breath or the decay
// between two sung notes; the audio of the frame's own neighbourhood
// repeating at the model's period is what tells a sung frame. 0 when the
// period does not fit into the neighbourhood (or the pitch is no positive
// number, which the frame check rejects).
float frame_periodicity(const AnalysisPcm& analysis, std::uint64_t index, double pitch_hz) {
    const std::span<const float> around = frame_neighbourhood(analysis, index);
    // At 16000 Hz a pitch of 100 Hz has a period of 160 samples. A pitch of 0 makes this infinite,
    // but the next test returns before the value is used.
    const float period = static_cast<float>(static_cast<double>(kAnalysisRate) / pitch_hz);
    // The fit has to be tested here because periodicity_confidence answers 1 for a period that
    // does not fit, which would let the model's confidence through in full.
    if (!(pitch_hz > 0.0) || !(period + 1.0f < static_cast<float>(around.size()))) return 0.0f;
    return periodicity_confidence(around, period);
}

}  // namespace

namespace detail {

SwiftF0ModelIdentity swiftf0_model_identity() {
    // Length and digest describe one file and must change together. The ModelIdentity message and
    // the detector name also spell out the model version, so a new model touches those as well.
    return {397307, "cd6db2ea312cdd3c6720fc9fdf8ab68eb31ec9497833e71da6d3b000e3b244a7"};
}

std::expected<std::shared_ptr<SwiftF0Detector>, PitchAnalysisError> open_swiftf0_session_expecting(
    const onnx::OrtLibraryIdentity& runtime, const std::optional<std::filesystem::path>& model_path,
    std::uint64_t cpu_threads, const SwiftF0ModelIdentity& expected) {
    // Checked before any file is read. The upper limit also means the later cast to int loses
    // nothing.
    if (cpu_threads < 1 || cpu_threads > 64) {
        return std::unexpected(PitchAnalysisError::invalid_input("SwiftF0 CPU thread count must be between 1 and 64"));
    }

    // Owns the bytes that model points at when a path is given, so it is declared outside the
    // branch and stays alive through session creation.
    std::vector<std::uint8_t> file_bytes;
    std::span<const std::uint8_t> model = carried_swiftf0_model();
    // A given path replaces the carried model. If it cannot be read the call fails; it does not
    // fall back to the carried bytes.
    if (model_path) {
        auto read = read_model_file(*model_path, expected.length);
        if (!read) return std::unexpected(read.error());
        file_bytes = std::move(*read);
        model = file_bytes;
    }
    if (model.empty()) return std::unexpected(error(Kind::ModelUnavailable, "this build carries no pitch model"));
    // The length first: a file of another length is not hashed.
    if (model.size() != expected.length || onnx::sha256_hex(model) != expected.sha256) {
        return std::unexpected(error(Kind::ModelIdentity));
    }

    // Bound after the model check, so a wrong model is reported without binding the runtime, and
    // before the session is created.
    if (auto bound = onnx::bind_verified_ort(runtime); !bound) {
        return std::unexpected(error(Kind::ModelUnavailable, bound.error()));
    }

    onnx::SessionSettings settings;
    settings.intra_op_threads = static_cast<int>(cpu_threads);
    // With spinning off, idle worker threads block instead of using CPU time while they wait for
    // work.
    settings.config_entries = {{"session.intra_op.allow_spinning", "0"}};
    auto session = onnx::Session::create(model, settings);
    if (!session) {
        // A failure while setting options counts as the model being unavailable; a failure at any
        // other stage counts as an inference error.
        const Kind kind =
            session.error().stage == onnx::SessionError::Stage::Options ? Kind::ModelUnavailable : Kind::Inference;
        return std::unexpected(error(kind, session.error().message));
    }
    const std::vector<std::string> inputs{"audio", "fmin", "fmax"};
    const std::vector<std::string> outputs{"pitch", "confidence"};
    // The comparison covers order as well as spelling, so a model with the same names in another
    // order is refused.
    if (session->input_names() != inputs || session->output_names() != outputs) {
        return std::unexpected(error(Kind::Inference, "SwiftF0 input or output names differ from the contract"));
    }
    return std::make_shared<SwiftF0Detector>(std::make_unique<SwiftF0State>(std::move(*session)));
}

std::expected<SwiftF0ChunkOutput, PitchAnalysisError> run_swiftf0_chunk(const SwiftF0Detector& detector,
                                                                        std::span<const float> audio, float fmin_hz,
                                                                        float fmax_hz,
                                                                        const concurrency::CancelToken& token) {
    SwiftF0State& state = detector.state();
    // Held for the whole run, so concurrent detections on one detector take turns chunk by chunk.
    // The poisoned flag is read and written under the same lock.
    std::lock_guard guard(state.lock);
    if (state.poisoned) return std::unexpected(error(Kind::Inference, "SwiftF0 session is poisoned"));
    // Tested after the lock is taken, because the token may have been cancelled while this call
    // waited for another run.
    if (token.is_cancelled()) return std::unexpected(PitchAnalysisError::cancelled());
    try {
        auto options = onnx::RunOptions::create();
        if (!options) return std::unexpected(error(Kind::Inference, options.error()));
        // The callback owns the options too, so a cancel racing with the end of the run
        // never reaches released options.
        std::shared_ptr<onnx::RunOptions> shared = std::move(*options);
        // Keeps the callback registered while the model runs, so a cancel from another thread can
        // end the run early instead of waiting for the chunk to finish.
        concurrency::CancelRegistration registration = token.on_cancel([shared] { shared->terminate(); });

        const std::uint64_t m = audio.size();
        // Audio shorter than one hop still counts as one frame, the same rule plan_swiftf0_chunks
        // uses. A partial last hop adds none: 10.5 hops give 10 frames.
        const std::uint64_t frames = std::max<std::uint64_t>(1, m / kAnalysisHop);
        const float fmin[] = {fmin_hz};
        const float fmax[] = {fmax_hz};
        // The audio is a batch of one; the empty shapes make fmin and fmax scalars.
        const onnx::TensorInput inputs[] = {
            {"audio", audio, {1, static_cast<std::int64_t>(m)}},
            {"fmin", fmin, {}},
            {"fmax", fmax, {}},
        };
        auto outputs = state.session.run(*shared, inputs);
        // Comes before the error check because a terminated run can also return an error, and that
        // has to be reported as a cancellation, not as failed inference.
        if (token.is_cancelled()) return std::unexpected(PitchAnalysisError::cancelled());
        if (!outputs) return std::unexpected(error(Kind::Inference, outputs.error()));

        // Finds outputs by name instead of by position. The pointer refers into outputs and is
        // valid only while that lives.
        const auto find = [&](std::string_view name) -> const onnx::Tensor* {
            const auto found = std::find_if(outputs->begin(), outputs->end(),
                                            [&](const onnx::Tensor& t) { return t.name() == name; });
            return found == outputs->end() ? nullptr : &*found;
        };
        const onnx::Tensor* pitch = find("pitch");
        if (pitch == nullptr) return std::unexpected(error(Kind::Inference, "SwiftF0 output is missing pitch"));
        const onnx::Tensor* confidence = find("confidence");
        if (confidence == nullptr) {
            return std::unexpected(error(Kind::Inference, "SwiftF0 output is missing confidence"));
        }
        auto pitch_values = pitch->copy_f64();
        if (!pitch_values) return std::unexpected(error(Kind::Inference, pitch_values.error()));
        auto confidence_values = confidence->copy_f32();
        if (!confidence_values) return std::unexpected(error(Kind::Inference, confidence_values.error()));

        // The caller indexes both arrays by frame without a bounds check, so shapes and element
        // counts must match the frame count exactly before the values are handed out.
        const std::vector<std::int64_t> expected_shape{1, static_cast<std::int64_t>(frames)};
        if (pitch->shape() != expected_shape || confidence->shape() != expected_shape ||
            pitch->element_count() != frames || confidence->element_count() != frames) {
            return std::unexpected(error(Kind::Inference,
                                         fmt::format("SwiftF0 returned shapes {} and {} for {} frames",
                                                     shape_text(pitch->shape()), shape_text(confidence->shape()),
                                                     frames)));
        }
        return SwiftF0ChunkOutput{std::move(*pitch_values), std::move(*confidence_values)};
    } catch (const std::exception& e) {
        // After an exception the state of the session is unknown, so later runs are refused.
        // Errors returned as values above leave the session usable.
        state.poisoned = true;
        return std::unexpected(error(Kind::Inference, e.what()));
    }
}

}  // namespace detail

bool swiftf0_model_carried() { return !detail::carried_swiftf0_model().empty(); }

SwiftF0Detector::SwiftF0Detector(std::unique_ptr<detail::SwiftF0State> state) : state_(std::move(state)) {}
// Destroying the unique_ptr needs the complete SwiftF0State type, so the destructor is defined
// here, where that type is known.
SwiftF0Detector::~SwiftF0Detector() = default;

std::expected<PitchTrack, PitchAnalysisError> SwiftF0Detector::detect(const pcm::AudioBuffer& take,
                                                                      const DetectionThresholds& thresholds,
                                                                      const concurrency::CancelToken& token,
                                                                      const ProgressCallback& progress,
                                                                      const resample::ConversionBlocks& blocks) const {
    return detect_pitch_swiftf0(*this, take, thresholds, token, progress, blocks);
}

std::expected<std::shared_ptr<SwiftF0Detector>, PitchAnalysisError> open_swiftf0_session(
    const onnx::OrtLibraryIdentity& runtime, const std::optional<std::filesystem::path>& model_path,
    std::uint64_t cpu_threads) {
    return detail::open_swiftf0_session_expecting(runtime, model_path, cpu_threads, detail::swiftf0_model_identity());
}

std::expected<PitchTrack, PitchAnalysisError> detect_pitch_swiftf0(const SwiftF0Detector& detector,
                                                                   const pcm::AudioBuffer& take,
                                                                   const DetectionThresholds& thresholds,
                                                                   const concurrency::CancelToken& token,
                                                                   const ProgressCallback& progress,
                                                                   const resample::ConversionBlocks& blocks) {
    if (auto valid = validate_detection_thresholds(thresholds); !valid) return std::unexpected(valid.error());
    DetectionThresholds effective = thresholds;
    // From here on the range is the overlap of the request and the model's limits.
    effective.min_hz = std::max(thresholds.min_hz, kSwiftF0MinHz);
    effective.max_hz = std::min(thresholds.max_hz, kSwiftF0MaxHz);
    // The upper limit must be at least one bin ratio above the lower. A request wholly outside the
    // model's range also ends here, since clamping then leaves max below min.
    if (static_cast<double>(effective.max_hz) < static_cast<double>(effective.min_hz) * kSwiftF0BinRatio) {
        return std::unexpected(PitchAnalysisError::invalid_input("SwiftF0 range must cover at least one model bin"));
    }
    if (token.is_cancelled()) return std::unexpected(PitchAnalysisError::cancelled());

    auto analysis = prepare_analysis_pcm(take, blocks);
    if (!analysis) return std::unexpected(analysis.error());
    // A view into analysis, or into the take itself when that was borrowed. It must not be used
    // after analysis is moved at the end.
    const std::span<const float> samples = analysis->samples();
    const std::uint64_t total = analysis_frame_count(samples.size());
    std::vector<PitchFrame> frames;
    frames.reserve(total);
    // Reports zero first, so the callback learns the total before the first model run.
    if (progress) progress(0, total);

    for (const detail::SwiftF0Chunk& chunk : detail::plan_swiftf0_chunks(samples.size())) {
        if (token.is_cancelled()) return std::unexpected(PitchAnalysisError::cancelled());
        auto output = detail::run_swiftf0_chunk(
            detector, samples.subspan(chunk.sample_start, chunk.sample_end - chunk.sample_start), effective.min_hz,
            effective.max_hz, token);
        if (!output) return std::unexpected(output.error());
        for (std::uint64_t j = chunk.first_frame; j < chunk.end_frame; ++j) {
            // The model's first output belongs to context_frame, not first_frame. With context
            // from frame 90 and first_frame 100, frame 100 reads output 10, and the ten context
            // frames before it are skipped because the previous chunk delivered them.
            const std::uint64_t k = j - chunk.context_frame;
            // The frame check gets the confidence after rounding is removed, and the periodicity
            // as a separate factor, so raw_confidence keeps the model's value unscaled.
            auto frame = assemble_pitch_frame(*analysis, j, output->pitch_hz[k], model_confidence(output->confidence[k]),
                                              effective, frame_periodicity(*analysis, j, output->pitch_hz[k]));
            if (!frame) return std::unexpected(frame.error());
            frames.push_back(*frame);
        }
        if (progress) progress(chunk.end_frame, total);
    }
    // Catches a cancel that arrived during the last chunk's assembly or from the progress
    // callback, so that no finished track is returned for it.
    if (token.is_cancelled()) return std::unexpected(PitchAnalysisError::cancelled());
    // Passes the narrowed range rather than the requested one, so a repair cannot set a pitch
    // outside the limits the frames were assembled with.
    return finish_pitch_track(std::move(*analysis), PitchDetectorKind::SwiftF0, std::move(frames), effective);
}

}  // namespace pitch
