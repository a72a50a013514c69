/*
 * Tests the rule that one OrtOwnership accepts a single library. A fake initializer takes the
 * place of loading, so each outcome can be chosen and the number of load attempts counted. Each
 * test has its own OrtOwnership, so no state passes from one to the next.
 */
#include "ort_ownership.hpp"

#include <gtest/gtest.h>

#include <string>

namespace onnx::detail {
namespace {

// Every identity has the same digest, so two of them differ only in the path or length passed
// here.
OrtLibraryIdentity identity(const char* path, std::uint64_t length = 10) {
    return {path, length, std::string(64, 'a')};
}

// Counts its calls and answers as told.
struct FakeLoader {
    int calls = 0;
    // True means loaded, false means that the runtime was already initialised by something else,
    // and an error means that the load failed.
    std::expected<bool, std::string> answer = true;

    OrtOwnership::Initializer initializer() {
        // The lambda points back to this object, so the loader must outlive the bind() call it is
        // passed to.
        return [this] {
            ++calls;
            return answer;
        };
    }
};

TEST(OrtOwnership, SameLibraryBindsOnceAndSucceedsAgain) {
    OrtOwnership ownership;
    FakeLoader loader;
    ASSERT_TRUE(ownership.bind(identity("/rt/lib.so"), loader.initializer()).has_value());
    // The doubled slash is another spelling of the same path. The second bind succeeds without
    // calling the initializer, so the count stays 1.
    ASSERT_TRUE(ownership.bind(identity("/rt//lib.so"), loader.initializer()).has_value());
    EXPECT_EQ(loader.calls, 1);
}

TEST(OrtOwnership, AnotherLibraryIsRefusedOnceOneIsBound) {
    OrtOwnership ownership;
    FakeLoader loader;
    ASSERT_TRUE(ownership.bind(identity("/rt/lib.so"), loader.initializer()).has_value());

    struct Case {
        const char* name;
        OrtLibraryIdentity other;
        std::string expected;
    };
    // The second case has the same path but 11 bytes instead of 10: a matching path alone is not
    // enough.
    const Case cases[] = {
        {"other path", identity("/other/lib.so"),
         "ONNX Runtime is already bound to /rt/lib.so; refusing different exact library /other/lib.so"},
        {"same path, other bytes", identity("/rt/lib.so", 11),
         "ONNX Runtime is already bound to /rt/lib.so; refusing different exact library /rt/lib.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = ownership.bind(c.other, loader.initializer());
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.expected);
    }
    // Still 1 from the first bind, so both refusals came before any load attempt.
    EXPECT_EQ(loader.calls, 1);
}

TEST(OrtOwnership, AFailedLoadKeepsItsPathLatched) {
    OrtOwnership ownership;
    FakeLoader failing{0, std::unexpected(std::string("ONNX Runtime failed to load exact library /rt/lib.so: no"))};
    const auto first = ownership.bind(identity("/rt/lib.so"), failing.initializer());
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error(), "ONNX Runtime failed to load exact library /rt/lib.so: no");

    FakeLoader working;
    // The failed load bound nothing, yet its path is kept. Another path is refused with the
    // "latched" text instead of the "bound" one, and its initializer is not called.
    const auto other = ownership.bind(identity("/other/lib.so"), working.initializer());
    ASSERT_FALSE(other.has_value());
    EXPECT_EQ(other.error(),
              "ONNX Runtime library path is already latched to /rt/lib.so; refusing different exact library "
              "/other/lib.so");
    EXPECT_EQ(working.calls, 0);

    // The latched path itself retries the load.
    EXPECT_TRUE(ownership.bind(identity("/rt/lib.so"), working.initializer()).has_value());
    EXPECT_EQ(working.calls, 1);
}

TEST(OrtOwnership, ARuntimeInitialisedElsewhereIsRefused) {
    OrtOwnership ownership;
    // An initializer that answers false did not fail, but bind() must still turn the answer into
    // an error.
    FakeLoader elsewhere{0, false};
    const auto result = ownership.bind(identity("/rt/lib.so"), elsewhere.initializer());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "ONNX Runtime was initialized outside the exact runtime boundary before /rt/lib.so");
}

}  // namespace
}  // namespace onnx::detail
