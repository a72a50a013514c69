#pragma once
// Shared set-up of the neural detector's tests: the bound runtime, the carried
// model's detector and the fixture models made by swiftf0_fixture_models.py.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <string>

#include "build_paths.hpp"
#include "onnx/ort_library.hpp"
#include "onnx/sha256.hpp"
#include "platform/bounded_read.hpp"
#include "pitch/analysis/swiftf0_detector.hpp"
#include "analysis/swiftf0_model.hpp"

namespace pitch::testing {

namespace fs = std::filesystem;

class SwiftF0Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto identity = onnx::check_ort_library(build_paths::kTestRuntime);
        ASSERT_TRUE(identity.has_value()) << identity.error() << " (run scripts/install-deps.sh)";
        runtime_ = *identity;

        std::string pattern = (fs::temp_directory_path() / "swiftf0-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        const std::string command = "/usr/bin/python3 " + std::string(build_paths::kFixtureScript) + " " +
                                    folder_.string() + " 2>/dev/null";
        fixtures_made_ = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    // Every test here needs the carried model, which a build without the
    // shared models folder does not have.
    void SetUp() override {
        if (!swiftf0_model_carried()) GTEST_SKIP() << "this build carries no pitch model";
    }

    // The fixture model `name` opened with its own identity expected; skips without python3-onnx.
    static std::shared_ptr<SwiftF0Detector> open_fixture(const std::string& name, std::uint64_t threads = 1) {
        auto opened = open_fixture_result(name, threads);
        EXPECT_TRUE(opened.has_value()) << opened.error().message();
        return opened ? *opened : nullptr;
    }
    static std::expected<std::shared_ptr<SwiftF0Detector>, PitchAnalysisError> open_fixture_result(
        const std::string& name, std::uint64_t threads = 1) {
        const fs::path path = fixture(name);
        auto bytes = platform::read_bounded_file(path, std::uint64_t{1} << 26);
        if (!bytes) return std::unexpected(PitchAnalysisError{PitchAnalysisError::Kind::ModelUnavailable, path});
        const detail::SwiftF0ModelIdentity identity{bytes->size(), onnx::sha256_hex(*bytes)};
        return detail::open_swiftf0_session_expecting(runtime_, path, threads, identity);
    }
    static fs::path fixture(const std::string& name) { return folder_ / (name + ".onnx"); }

    static inline onnx::OrtLibraryIdentity runtime_;
    static inline fs::path folder_;
    static inline bool fixtures_made_ = false;
};

#define SKIP_WITHOUT_FIXTURES()                                                   \
    if (!fixtures_made_) GTEST_SKIP() << "python3-onnx (Debian) is not installed"

// Mono 16000 Hz take whose sample i is `value(i)`.
template <class F>
pcm::AudioBuffer analysis_take(std::uint64_t samples, F value) {
    pcm::AudioBuffer take;
    take.sample_rate = kAnalysisRate;
    take.samples.resize(samples);
    for (std::uint64_t i = 0; i < samples; ++i) take.samples[i] = value(i);
    return take;
}

inline double cents_between(double a_hz, double b_hz) { return 1200.0 * std::log2(a_hz / b_hz); }

}  // namespace pitch::testing
