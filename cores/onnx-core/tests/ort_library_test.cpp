/*
 * Checks how a runtime library is chosen and how it is measured. Selection turns folders into an
 * ordered list of candidate paths and takes the first that is a file, unless an explicit path is
 * given. Measurement resolves a path to its canonical file and records length and SHA-256, which
 * must pass the rules tested at the end. Files are created in temporary folders with tiny
 * contents, since neither step loads the library.
 */
#include "onnx/ort_library.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support/temp_folder.hpp"

namespace onnx {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

// SHA-256 of "abc" (FIPS 180-2, appendix B.1).
constexpr const char* kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(OrtLibrarySelection, CandidatesComeInFolderOrderPlatformFileFirst) {
    // Each folder gives two candidates, and both come before those of the next folder. The list is
    // made from the names alone, whether or not the files exist.
    const std::vector<fs::path> candidates = collect_ort_candidates({"/a", "/b"});
    const std::vector<fs::path> expected{"/a/linux-x64/libonnxruntime.so.1", "/a/libonnxruntime.so.1",
                                         "/b/linux-x64/libonnxruntime.so.1", "/b/libonnxruntime.so.1"};
    EXPECT_EQ(candidates, expected);
}

TEST(OrtLibrarySelection, PicksTheFirstExistingCandidateOrExplainsWhatWasSearched) {
    TempFolder temp;
    const fs::path empty = temp.path() / "empty";
    const fs::path both = temp.path() / "both";
    const fs::path plain = temp.path() / "plain";
    fs::create_directories(empty);
    // This folder holds both files, so only the search order decides which is returned.
    const fs::path both_platform = temp.write("both/linux-x64/libonnxruntime.so.1", "x");
    temp.write("both/libonnxruntime.so.1", "x");
    const fs::path plain_file = temp.write("plain/libonnxruntime.so.1", "x");
    // A folder where the platform file should be is not a file.
    fs::create_directories(plain / "linux-x64/libonnxruntime.so.1");

    struct Case {
        const char* name;
        OrtLibraryRequest request;
        std::string expected;  // the path, or the error text
        bool succeeds;
    };
    // The request lists the folders, then the optional explicit file. An explicit path that is a
    // folder fails at once, even though the listed folder "both" would have offered a library.
    // With nothing found, the error names the candidates in search order, or says that there were
    // none.
    const Case cases[] = {
        {"platform file first", {{empty, both}, std::nullopt}, both_platform.string(), true},
        {"plain file after a folder of that name", {{plain}, std::nullopt}, plain_file.string(), true},
        {"explicit file wins over folders", {{both}, plain_file}, plain_file.string(), true},
        {"explicit folder", {{both}, plain}, "explicit ONNX Runtime library is not a file: " + plain.string(), false},
        {"nothing found",
         {{empty}, std::nullopt},
         "ONNX Runtime binary was not found. Searched: " + (empty / "linux-x64/libonnxruntime.so.1").string() +
             ", " + (empty / "libonnxruntime.so.1").string(),
         false},
        {"no folders", {{}, std::nullopt}, "ONNX Runtime binary was not found. Searched: no supported platform candidates",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = load_ort_library(c.request);
        // Must be ASSERT: the next line reads the value or the error according to c.succeeds,
        // which is valid only if the outcome matches.
        ASSERT_EQ(result.has_value(), c.succeeds);
        EXPECT_EQ(c.succeeds ? result->string() : result.error(), c.expected);
    }
}

TEST(OrtLibraryMeasurement, MeasuresTheCanonicalFile) {
    TempFolder temp;
    const fs::path file = temp.write("lib/abc.so", "abc");
    fs::create_directory_symlink(temp.path() / "lib", temp.path() / "link");

    // Goes through the symlink, back up and through it again. The identity must still carry the
    // canonical path, so that different routes to one file compare equal.
    const auto identity = check_ort_library(temp.path() / "link" / ".." / "link" / "abc.so");
    ASSERT_TRUE(identity.has_value()) << identity.error();
    EXPECT_EQ(identity->path, fs::canonical(file));
    EXPECT_EQ(identity->length, 3u);
    EXPECT_EQ(identity->sha256, kAbcDigest);
    EXPECT_EQ(hash_file_sha256(file), std::string(kAbcDigest));
}

TEST(OrtLibraryMeasurement, FailuresNameThePath) {
    TempFolder temp;
    const fs::path empty = temp.write("empty.so", "");
    const fs::path missing = temp.path() / "missing.so";
    // The error for a folder shows the resolved path, and the temporary folder may itself lie
    // behind a symlink. A missing file cannot be resolved, so its error shows the path as it was
    // passed.
    const fs::path canonical_folder = fs::canonical(temp.path());

    struct Case {
        const char* name;
        fs::path path;
        std::string expected;
    };
    // The empty file does resolve, but its length of 0 fails the expectation check, whose text is
    // the same as for a malformed digest.
    const Case cases[] = {
        {"empty file", empty, "exact ONNX Runtime expectation needs nonzero bytes and lowercase SHA-256"},
        {"missing file", missing,
         "exact ONNX Runtime library " + missing.string() + " cannot be resolved: No such file or directory"},
        {"folder", temp.path(), "exact ONNX Runtime library is not a file: " + canonical_folder.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto identity = check_ort_library(c.path);
        ASSERT_FALSE(identity.has_value());
        EXPECT_EQ(identity.error(), c.expected);
    }
}

TEST(OrtLibraryMeasurement, ExpectationNeedsLengthAndLowercaseDigest) {
    // The same digest as kAbcDigest in capitals, so letter case alone makes it invalid.
    const std::string upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
    struct Case {
        const char* name;
        std::uint64_t length;
        std::string digest;
        bool valid;
    };
    // Each invalid case breaks one rule. substr(1) leaves 63 of the 64 characters, while 63 times
    // "a" plus "g" has the right length but one character that is not hexadecimal.
    const Case cases[] = {
        {"valid", 3, kAbcDigest, true},
        {"zero length", 0, kAbcDigest, false},
        {"uppercase", 3, upper, false},
        {"short", 3, std::string(kAbcDigest).substr(1), false},
        {"not hexadecimal", 3, std::string(63, 'a').append("g"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = validate_ort_expectation(c.length, c.digest);
        EXPECT_EQ(result.has_value(), c.valid);
        if (!c.valid) {
            EXPECT_EQ(result.error(), "exact ONNX Runtime expectation needs nonzero bytes and lowercase SHA-256");
        }
    }
}

}  // namespace
}  // namespace onnx
