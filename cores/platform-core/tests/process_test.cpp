/*
 * Checks the two helpers that turn foreign input into text: the conversion of arbitrary bytes to
 * valid UTF-8, and the wording of I/O errors with and without an errno.
 */
#include "platform/io_error.hpp"
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace platform {
namespace {

TEST(Utf8Lossy, ReplacesInvalidSequences) {
    // One U+FFFD (EF BF BD) stands for each longest broken piece, not for each byte: the cut-off
    // E2 82 gives one, but ED A0 80 gives three, since A0 may not follow ED.
    const struct {
        const char* name;
        std::string input;
        std::string expected;
    } cases[] = {
        {"ascii", "song.wav", "song.wav"},
        {"valid two-byte", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"lone continuation", "a\x80" "b", "a\xEF\xBF\xBD" "b"},
        {"latin-1 byte", "\xE9t\xE9", "\xEF\xBF\xBDt\xEF\xBF\xBD"},
        {"truncated three-byte", "\xE2\x82", "\xEF\xBF\xBD"},
        {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8_lossy(c.input), c.expected);
    }
}

TEST(IoError, Messages) {
    EXPECT_EQ(IoError::other("audio rendering worker failed").message(), "audio rendering worker failed");
    EXPECT_EQ(IoError::from_errno(ENOENT, "opening the project bundle").message(),
              "I/O error while opening the project bundle: No such file or directory");
}

}  // namespace
}  // namespace platform
