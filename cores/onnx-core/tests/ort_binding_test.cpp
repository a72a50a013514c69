/*
 * Exercises the two steps of binding a runtime library: check_ort_library measures a file and
 * returns its identity, and bind_verified_ort binds the file with that identity. The real runtime
 * is used for the successful cases, and temporary files stand for a different or altered library.
 * A binding outlasts the test that made it, so the tests may not assume an unbound start.
 */
#include "build_paths.hpp"
#include "onnx/ort_binding.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "onnx/sha256.hpp"
#include "test_support/temp_folder.hpp"

namespace onnx {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

const fs::path kRuntime = build_paths::kTestRuntime;

// Binds the real runtime; every test that needs it calls this first, so the
// order in which tests run does not matter.
OrtLibraryIdentity bind_real_runtime() {
    auto identity = check_ort_library(kRuntime);
    // EXPECT is used because ASSERT cannot return from a function with a result; a failed check
    // therefore returns an empty identity explicitly.
    EXPECT_TRUE(identity.has_value()) << identity.error();
    if (!identity) return {};
    auto bound = bind_verified_ort(*identity);
    EXPECT_TRUE(bound.has_value()) << bound.error();
    return *identity;
}

TEST(OrtBinding, TheRealRuntimeBindsAndTwoSpellingsOfItAreOneLibrary) {
    ASSERT_TRUE(fs::exists(kRuntime)) << "run scripts/install-deps.sh";
    const OrtLibraryIdentity first = bind_real_runtime();
    // The extra "." changes the spelling of the path but not the file it leads to.
    const auto again = check_ort_library(kRuntime.parent_path() / "." / kRuntime.filename());
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_TRUE(again->same_library(first));
    EXPECT_TRUE(bind_verified_ort(*again).has_value());
}

TEST(OrtBinding, ASecondDifferentLibraryIsRefused) {
    const OrtLibraryIdentity bound = bind_real_runtime();
    TempFolder temp;
    const fs::path copy = temp.path() / "libonnxruntime.so.1";
    fs::copy_file(kRuntime, copy);
    // One appended byte gives the copy another length and digest, besides its other path.
    std::ofstream(copy, std::ios::binary | std::ios::app) << '\0';

    const auto other = check_ort_library(copy);
    ASSERT_TRUE(other.has_value()) << other.error();
    const auto result = bind_verified_ort(*other);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "ONNX Runtime is already bound to " + bound.path.string() +
                                  "; refusing different exact library " + other->path.string());
}

TEST(OrtBinding, ALibraryChangedAfterItsCheckIsRefused) {
    TempFolder temp;
    const fs::path library = temp.write("lib.so", "first");
    const auto identity = check_ort_library(library);
    ASSERT_TRUE(identity.has_value()) << identity.error();

    // Replaced by another file of another size between the check and the binding.
    fs::rename(temp.write("next.so", "second"), library);
    // Hashes the six characters without the terminating zero, just as they were written to the
    // file. The identity still holds the 5 bytes of "first", so the error must show both
    // measurements.
    const std::string fresh = sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>("second"), 6));
    const auto result = bind_verified_ort(*identity);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "exact ONNX Runtime integrity failed at " + identity->path.string() +
                                  ": expected 5 bytes/" + identity->sha256 + ", actual 6 bytes/" + fresh);
}

}  // namespace
}  // namespace onnx
