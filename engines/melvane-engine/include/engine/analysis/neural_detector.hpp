#pragma once
// Finding the ONNX Runtime library and opening the neural pitch detector.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "engine/service/engine_config.hpp"
#include "engine/service/engine_fault.hpp"
#include "onnx/ort_library.hpp"
#include "pitch/analysis/swiftf0_detector.hpp"

namespace engine {

class EngineService;

// Where the runtime library is looked for: one explicit path, or folders in order without
// duplicates.
struct OnnxRuntimeSearch {
    std::optional<std::filesystem::path> explicit_path;
    std::vector<std::filesystem::path> folders;
};

// [any-thread] The search of `config`: its onnx_runtime_path; else ORT_DYLIB_PATH; else the
// folders under MELVANE_RESOURCES, beside the executable and its "Resources" sibling, and the
// folder the build installs the runtime into. Reads the environment and the executable's
// location each time; the current folder is never searched.
OnnxRuntimeSearch onnx_runtime_search(const EngineConfig& config);

// [any-thread] The verified runtime library of `search`. Errors: Analysis with ModelUnavailable
// carrying the finder's text followed by ". Supply an ONNX Runtime library via
// swift_f0.onnx_runtime or --ort-library.", or the identity check's text.
[[nodiscard]] std::expected<onnx::OrtLibraryIdentity, EngineFault> locate_onnx_runtime(
    const OnnxRuntimeSearch& search);

// [any-thread] locate_onnx_runtime with the search of the engine's
// configuration; the engine keeps whether it found one (is_onnx_runtime_available).
[[nodiscard]] std::expected<onnx::OrtLibraryIdentity, EngineFault> locate_onnx_runtime(const EngineService& engine);

// [any-thread] locate_onnx_runtime, then the detector session with the configured model path
// and thread count. Errors: the location's; Cancelled for a session that reports a
// cancellation; Analysis carrying every other session failure.
[[nodiscard]] std::expected<std::shared_ptr<pitch::SwiftF0Detector>, EngineFault> open_swift_f0_detector(
    const EngineConfig& config, const OnnxRuntimeSearch& search);

// open_swift_f0_detector with the search of `config`.
[[nodiscard]] std::expected<std::shared_ptr<pitch::SwiftF0Detector>, EngineFault> open_swift_f0_detector(
    const EngineConfig& config);

}  // namespace engine
