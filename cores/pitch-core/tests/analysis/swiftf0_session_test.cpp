/*
 * Checks which model files, runtimes and thread counts can open a detector session. The carried
 * model must open, while altered copies, unusable paths and a runtime with another digest must
 * give errors of a set kind and text. A fixture model brings its own size and digest as the
 * expected identity, so it gets past that check and reaches the later one on input and output
 * names.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "analysis/swiftf0_fixtures.hpp"
#include "build_paths.hpp"

namespace pitch::testing {
namespace {

using Kind = PitchAnalysisError::Kind;

// Adds nothing to the base but a suite name of its own, so the shared set-up runs for this suite
// too and its folder is removed afterwards.
class SwiftF0SessionTest : public SwiftF0Test {};

TEST_F(SwiftF0SessionTest, TheCarriedModelOpensAsTheSwiftF0Detector) {
    auto detector = open_swiftf0_session(runtime_, std::nullopt, 2);
    ASSERT_TRUE(detector.has_value()) << detector.error().message();
    EXPECT_EQ((*detector)->kind(), PitchDetectorKind::SwiftF0);
    EXPECT_EQ(detail::carried_swiftf0_model().size(), detail::swiftf0_model_identity().length);
}

TEST_F(SwiftF0SessionTest, ModelFilesMustBeTheExpectedBytes) {
    const auto model = platform::read_bounded_file(build_paths::kTestModel, std::uint64_t{1} << 20);
    ASSERT_TRUE(model.has_value());
    const fs::path changed = folder_ / "changed.onnx";
    const fs::path shorter = folder_ / "shorter.onnx";
    const fs::path huge = folder_ / "huge.onnx";
    const fs::path missing = folder_ / "missing.onnx";
    {
        // One flipped bit keeps the length, so the digest has to catch it; the other copy is wrong
        // in length as well. The streams are temporaries, closed at the end of their statement, so
        // the data is written out before the files are opened.
        std::vector<std::uint8_t> bytes = *model;
        bytes[bytes.size() / 2] ^= 1;
        std::ofstream(changed, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        std::ofstream(shorter, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size() - 1);
        // 64 GiB of holes: reading or hashing it would not end within the test.
        std::ofstream(huge, std::ios::binary).put('x');
        // The file grows from one byte to 2^36 without its data being written, so its size alone
        // must be enough to refuse it.
        ASSERT_EQ(::truncate(huge.c_str(), std::int64_t{1} << 36), 0);
    }

    struct Case {
        const char* name;
        fs::path path;
        Kind kind;
        std::string text;
    };
    const std::string identity_text = "pitch model file has a different SHA-256 or length from SwiftF0 0.3.0";
    const Case cases[] = {
        {"one byte changed", changed, Kind::ModelIdentity, identity_text},
        {"one byte short", shorter, Kind::ModelIdentity, identity_text},
        {"far too long, not read", huge, Kind::ModelIdentity, identity_text},
        {"missing", missing, Kind::ModelUnavailable,
         "pitch model unavailable: " + missing.string() + ": No such file or directory"},
        {"a folder", folder_, Kind::ModelUnavailable, "pitch model unavailable: " + folder_.string() + ": not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto opened = open_swiftf0_session(runtime_, c.path, 1);
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().kind, c.kind);
        EXPECT_EQ(opened.error().message(), c.text);
    }
    // The unchanged file opens in the same way, so the refusals above come from the files and not
    // from giving a path.
    EXPECT_TRUE(open_swiftf0_session(runtime_, fs::path(build_paths::kTestModel), 1).has_value());
}

TEST_F(SwiftF0SessionTest, ThreadCountAndRuntimeAreChecked) {
    for (const std::uint64_t threads : {std::uint64_t{0}, std::uint64_t{65}}) {
        SCOPED_TRACE(threads);
        const auto opened = open_swiftf0_session(runtime_, std::nullopt, threads);
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().message(),
                  "invalid pitch analysis input: SwiftF0 CPU thread count must be between 1 and 64");
    }
    for (const std::uint64_t threads : {std::uint64_t{1}, std::uint64_t{64}}) {
        EXPECT_TRUE(open_swiftf0_session(runtime_, std::nullopt, threads).has_value()) << threads;
    }

    // The path stays the same and just the recorded digest changes, so opening must compare the
    // library with it again.
    onnx::OrtLibraryIdentity stale = runtime_;
    stale.sha256 = std::string(64, '0');
    const auto opened = open_swiftf0_session(stale, std::nullopt, 1);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().kind, Kind::ModelUnavailable);
    EXPECT_TRUE(opened.error().message().starts_with("pitch model unavailable: exact ONNX Runtime integrity failed at "))
        << opened.error().message();
}

TEST_F(SwiftF0SessionTest, OtherNamesThanTheContractAreRefused) {
    SKIP_WITHOUT_FIXTURES();
    // open_fixture would record a test failure on an error, so the form that returns the result is
    // used.
    const auto opened = open_fixture_result("wrong_names");
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().message(), "pitch inference failed: SwiftF0 input or output names differ from the contract");
}

}  // namespace
}  // namespace pitch::testing
