/*
 * Checks where an ONNX Runtime is looked for and what opening the neural detector gives with and
 * without one. Settings and environment variables are first turned into a search, which holds
 * either one explicit path or an ordered list of folders. The opener then follows that search and
 * answers with a detector or an error that tells what was tried. Environment variables are set for
 * the length of a block, so values from the machine do not decide the outcome.
 */
#include "build_paths.hpp"
#include "engine/analysis/neural_detector.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../fixtures/scoped_variable.hpp"
#include "platform/environment.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Starts with a full stop because it is appended to the sentence that names the failed search.
const std::string kSupply = ". Supply an ONNX Runtime library via swift_f0.onnx_runtime or --ort-library.";

using engine_test::ScopedVariable;

TEST(OnnxRuntimeSearch, ConfiguredPathThenVariableThenFolders) {
    // With a test program at /app/bin/tests, `exe` is /app/bin and `resources` is /app/Resources,
    // beside it and not inside it.
    const fs::path exe = platform::executable_path()->parent_path();
    const fs::path resources = exe.parent_path() / "Resources";
    const fs::path configured = "/configured/libonnxruntime.so.1";
    EngineConfig with_path = default_engine_config();
    with_path.onnx_runtime_path = configured;

    {
        SCOPED_TRACE("the configured path wins over the variable");
        // Set for both checks in this block: the configured path must beat it, and settings
        // without a path must fall back to it.
        ScopedVariable ort("ORT_DYLIB_PATH", "/variable/lib.so");
        const OnnxRuntimeSearch search = onnx_runtime_search(with_path);
        EXPECT_EQ(search.explicit_path, configured);
        // An explicit path leaves no folders to fall back on, so a wrong one is reported and not
        // silently replaced by another library.
        EXPECT_TRUE(search.folders.empty());
        EXPECT_EQ(onnx_runtime_search(default_engine_config()).explicit_path, fs::path("/variable/lib.so"));
    }
    {
        SCOPED_TRACE("folders in order, the executable's folder only once");
        ScopedVariable ort("ORT_DYLIB_PATH", nullptr);
        // Points the resources at the executable's own folder, so that folder is reached in two
        // ways and has to be listed once.
        ScopedVariable res("MELVANE_RESOURCES", exe.c_str());
        const OnnxRuntimeSearch search = onnx_runtime_search(default_engine_config());
        EXPECT_FALSE(search.explicit_path.has_value());
        // Comparing vectors checks order and length together, so a repeated `exe` or two swapped
        // folders would fail. The build's runtime folder comes last.
        const std::vector<fs::path> expected{
            exe / "models/onnxruntime",
            exe / "onnxruntime",
            exe,
            exe / "lib",
            exe / "resources/models/onnxruntime",
            exe / "resources/onnxruntime",
            resources / "resources/models/onnxruntime",
            resources / "resources/onnxruntime",
            resources / "models/onnxruntime",
            resources / "onnxruntime",
            resources,
            build_paths::kRuntimeDir,
        };
        EXPECT_EQ(search.folders, expected);
    }
}

TEST(NeuralDetectorOpening, WithoutARuntimeTheAnalysisCaseSaysItIsUnavailable) {
    const fs::path empty = fs::temp_directory_path();
    const fs::path missing = empty / "no-such-runtime.so.1";
    struct Case {
        const char* name;
        OnnxRuntimeSearch search;
        std::string expected;
    };
    // Each folder is tried twice, first in its linux-x64 subfolder and then directly, so one
    // folder puts two paths in the message. An explicit path is named alone, since no folders are
    // searched after it.
    const Case cases[] = {
        {"no folder holds it",
         {std::nullopt, {"/nonexistent-folder"}},
         "pitch model unavailable: ONNX Runtime binary was not found. Searched: "
         "/nonexistent-folder/linux-x64/libonnxruntime.so.1, /nonexistent-folder/libonnxruntime.so.1" +
             kSupply},
        {"a configured path to nothing",
         {missing, {}},
         "pitch model unavailable: explicit ONNX Runtime library is not a file: " + missing.string() + kSupply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The search is passed in ready-made, so the folders or path of the case apply and not
        // those of the machine.
        const auto opened = open_swift_f0_detector(default_engine_config(), c.search);
        ASSERT_FALSE(opened.has_value());
        // Gives null when the fault is of another kind, and the assertion stops the case before
        // that null is used.
        const auto* analysis = std::get_if<EngineFault::Analysis>(&opened.error().value);
        ASSERT_NE(analysis, nullptr);
        EXPECT_EQ(analysis->error.kind, pitch::PitchAnalysisError::Kind::ModelUnavailable);
        EXPECT_EQ(opened.error().message(), c.expected);
    }
}

TEST(NeuralDetectorOpening, OpensWithTheFoundRuntimeAndTheCarriedModel) {
    if (!pitch::swiftf0_model_carried()) GTEST_SKIP() << "this build carries no pitch model";
    EngineConfig config = default_engine_config();
    config.onnx_runtime_path = build_paths::kTestRuntime;
    auto opened = open_swift_f0_detector(config);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    EXPECT_EQ((*opened)->kind(), pitch::PitchDetectorKind::SwiftF0);

    // Changes just the thread count on settings that have opened successfully, so the refusal can
    // be put down to it. Zero lies right below the accepted range of 1 to 64.
    config.swift_f0_threads = 0;
    const auto refused = open_swift_f0_detector(config);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "invalid pitch analysis input: SwiftF0 CPU thread count must be between 1 and 64");
}

}  // namespace
}  // namespace engine
