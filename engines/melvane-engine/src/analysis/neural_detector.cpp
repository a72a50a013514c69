/*
 * Finds an ONNX Runtime library, checks it and opens the SwiftF0 pitch detector on it.
 * onnx_runtime_search turns configuration and environment into either one explicit path or an
 * ordered list of folders. locate_onnx_runtime loads and checks a library from that, and
 * open_swift_f0_detector hands the resulting identity to the session. A failure in either library
 * step becomes a ModelUnavailable fault, while session errors go through to_engine_fault. The
 * overload taking an EngineService also records whether the search succeeded.
 */
#include "build_paths.hpp"
#include "engine/analysis/neural_detector.hpp"

#include <algorithm>
#include <optional>

#include "engine/service/engine_service.hpp"
#include "platform/environment.hpp"

namespace engine {

namespace fs = std::filesystem;

namespace {

EngineFault model_unavailable(std::string text) {
    return {EngineFault::Analysis{{pitch::PitchAnalysisError::Kind::ModelUnavailable, std::move(text)}}};
}

// Whether `path` lies inside `folder`, comparing their normal forms.
bool lies_within(const fs::path& path, const fs::path& folder) {
    const fs::path p = path.lexically_normal();
    const fs::path f = folder.lexically_normal();
    // Compares whole path components, so /a/b/c lies within /a/b but /a/bc does not. A path equal
    // to the folder counts as inside.
    return std::mismatch(p.begin(), p.end(), f.begin(), f.end()).second == f.end();
}

// Keeps the first position of a folder and drops later duplicates. The comparison is purely
// lexical, so two names joined by a symbolic link both stay.
void add_folder(std::vector<fs::path>& folders, fs::path folder) {
    const fs::path normal = folder.lexically_normal();
    const bool known = std::any_of(folders.begin(), folders.end(),
                                   [&](const fs::path& f) { return f.lexically_normal() == normal; });
    if (!known) folders.push_back(std::move(folder));
}

}  // namespace

OnnxRuntimeSearch onnx_runtime_search(const EngineConfig& config) {
    // An explicit path, from the configuration first and then from the variable, ends the search
    // with an empty folder list, so there is no folder to fall back on.
    if (config.onnx_runtime_path) return {config.onnx_runtime_path, {}};
    if (auto variable = platform::environment_variable("ORT_DYLIB_PATH")) return {fs::path(*variable), {}};

    std::vector<fs::path> folders;
    if (auto resources = platform::environment_variable("MELVANE_RESOURCES")) {
        const fs::path r(*resources);
        for (const char* sub : {"models/onnxruntime", "onnxruntime"}) add_folder(folders, r / sub);
        add_folder(folders, r);
    }
    const std::optional<fs::path> executable = platform::executable_path();
    if (executable) {
        const fs::path e = executable->parent_path();
        add_folder(folders, e);
        for (const char* sub : {"lib", "resources/models/onnxruntime", "resources/onnxruntime"}) {
            add_folder(folders, e / sub);
        }
        // A root folder is its own parent and is skipped here. For a program in /X/Contents/MacOS
        // the folders below are under /X/Contents/Resources.
        if (e.has_relative_path()) {
            const fs::path p = e.parent_path() / "Resources";
            for (const char* sub : {"resources/models/onnxruntime", "resources/onnxruntime", "models/onnxruntime",
                                    "onnxruntime"}) {
                add_folder(folders, p / sub);
            }
            add_folder(folders, p);
        }
    }
    // The build tree's runtime serves the programs of that build tree only, so
    // that an installed copy loads the library installed beside it.
    const fs::path build_runtime(build_paths::kBuildRuntimeDir);
    if (executable && lies_within(*executable, build_runtime.parent_path())) add_folder(folders, build_runtime);
    return {std::nullopt, std::move(folders)};
}

std::expected<onnx::OrtLibraryIdentity, EngineFault> locate_onnx_runtime(const OnnxRuntimeSearch& search) {
    auto library = onnx::load_ort_library({search.folders, search.explicit_path});
    if (!library) {
        return std::unexpected(model_unavailable(
            library.error() + ". Supply an ONNX Runtime library via swift_f0.onnx_runtime or --ort-library."));
    }
    auto identity = onnx::check_ort_library(*library);
    if (!identity) return std::unexpected(model_unavailable(identity.error()));
    return std::move(*identity);
}

std::expected<onnx::OrtLibraryIdentity, EngineFault> locate_onnx_runtime(const EngineService& engine) {
    auto located = locate_onnx_runtime(onnx_runtime_search(engine.config()));
    // Recorded for success and failure alike, before the caller sees the result.
    engine.detectors().record_runtime_search(located.has_value());
    return located;
}

std::expected<std::shared_ptr<pitch::SwiftF0Detector>, EngineFault> open_swift_f0_detector(
    const EngineConfig& config, const OnnxRuntimeSearch& search) {
    auto runtime = locate_onnx_runtime(search);
    if (!runtime) return std::unexpected(runtime.error());
    // The session gets the identity of the library that passed the check, so this must follow the
    // search.
    auto detector = pitch::open_swiftf0_session(*runtime, config.swift_f0_model_path, config.swift_f0_threads);
    if (!detector) return std::unexpected(to_engine_fault(std::move(detector.error())));
    return std::move(*detector);
}

std::expected<std::shared_ptr<pitch::SwiftF0Detector>, EngineFault> open_swift_f0_detector(
    const EngineConfig& config) {
    return open_swift_f0_detector(config, onnx_runtime_search(config));
}

}  // namespace engine
