/*
 * Tests the loader below the binding layer: which version texts it accepts, how it refuses files
 * that are not the runtime, and that the real runtime yields an API table. Files are opened first
 * and handed over as open RegularFile objects.
 */
#include "build_paths.hpp"
#include "ort_loader.hpp"

#include <gtest/gtest.h>

#include "test_support/temp_folder.hpp"

namespace onnx::detail {
namespace {

TEST(OrtLoader, VersionMustBeOneDotTwentyTwoOrLater) {
    struct Case {
        const char* version;
        bool supported;
    };
    // The minor number is compared as a number: 100 is above 22, though as text "100" sorts before
    // "22". The major number must be 1, so "2.22.0" is refused. The patch part may be absent, the
    // minor part may not.
    const Case cases[] = {
        {"1.22.0", true}, {"1.22", true},  {"1.23.1", true}, {"1.100.0", true}, {"1.21.1", false},
        {"2.22.0", false}, {"1.", false},  {"1.x", false},   {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(supported_ort_version(c.version), c.supported);
    }
}

TEST(OrtLoader, RefusesFilesThatAreNoRuntime) {
    test_support::TempFolder temp;
    struct Case {
        const char* name;
        std::string path;
        std::string expected_part;  // what the loader's text names
    };
    // The two files fail at different steps. The first is no shared library at all; the second
    // loads, but has no OrtGetApiBase symbol to look up.
    const Case cases[] = {
        {"not a library", temp.write("fake.so", std::string(256, 'x')).string(), "invalid ELF header"},
        {"a library without the entry point", "/lib/x86_64-linux-gnu/libm.so.6", "OrtGetApiBase"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = platform::RegularFile::open(c.path);
        ASSERT_TRUE(file.has_value());
        const auto loaded = load_ort_api(*file);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_NE(loaded.error().find(c.expected_part), std::string::npos) << loaded.error();
    }
}

TEST(OrtLoader, TakesTheApiOfTheRealRuntime) {
    auto file = platform::RegularFile::open(build_paths::kTestRuntime);
    ASSERT_TRUE(file.has_value()) << "run scripts/install-deps.sh";
    const auto loaded = load_ort_api(*file);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_NE(loaded->api, nullptr);
}

}  // namespace
}  // namespace onnx::detail
