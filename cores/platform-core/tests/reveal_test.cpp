/*
 * Checks the command line given to the desktop opener, using the recording script of the fixture
 * in place of the real one. Each case starts the script through the internal entry point that
 * accepts an opener's path, then reads back the record it leaves.
 */
#include "platform/reveal.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "recording_opener.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

using RevealTest = testing::RecordingOpenerTest;

// The record's first line is the argument count, so a path split at its spaces or at the semicolon
// would show as more than 1.
TEST_F(RevealTest, PassesOneArgumentWithoutAShell) {
    struct Case {
        const char* name;
        fs::path path;
        RevealMode mode;
        std::string expected;
    } const cases[] = {
        {"open: the path itself", "/data/my take; rm -rf ~/vocal take.wav", RevealMode::Open,
         "1\n/data/my take; rm -rf ~/vocal take.wav\n"},
        {"select: the parent folder", "/data/my takes/vocal take.wav", RevealMode::Select, "1\n/data/my takes\n"},
        {"select of a folder with a trailing slash", "/data/my takes/", RevealMode::Select, "1\n/data\n"},
        {"select of a bare name", "take.wav", RevealMode::Select, "1\n.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The wait ends as soon as a record exists, so one left by the case before would be read
        // as this case's.
        fs::remove(dir_ / "args");
        const auto revealed = detail::reveal_in_file_manager_with(opener_, c.path, c.mode);
        ASSERT_TRUE(revealed.has_value()) << revealed.error().message();
        EXPECT_EQ(recorded_arguments(), c.expected);
    }
}

TEST_F(RevealTest, AMissingOpenerGivesItsStartError) {
    // Nothing runs here, so the error has to come from the start itself and name the opener, not
    // the path to be shown.
    const fs::path missing = dir_ / "no-such-opener";
    const auto revealed = detail::reveal_in_file_manager_with(missing, "/data/take.wav", RevealMode::Select);
    ASSERT_FALSE(revealed.has_value());
    EXPECT_EQ(revealed.error().os_code, ENOENT);
    EXPECT_EQ(revealed.error().message(),
              "I/O error while starting '" + missing.string() + "': No such file or directory");
}

}  // namespace
}  // namespace platform
