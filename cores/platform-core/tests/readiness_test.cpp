/*
 * Checks on real pipes which descriptors a wait reports as readable, and that it lasts its timeout
 * when none is.
 */
#include "platform/readiness.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

namespace platform {
namespace {

// Keeps both ends open until the test ends: a closed write end would itself wake a wait on the
// read end.
struct Pipe {
    int ends[2]{-1, -1};
    Pipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~Pipe() {
        for (const int fd : ends) if (fd >= 0) ::close(fd);
    }
};

TEST(WaitReadable, AnswersOnlyTheDescriptorsWithData) {
    Pipe quiet;
    Pipe written;
    ASSERT_EQ(::write(written.ends[1], "x", 1), 1);
    // The -1 between two real descriptors must be passed over without failing the call.
    const int fds[] = {quiet.ends[0], -1, written.ends[0]};
    EXPECT_EQ(wait_readable(fds, std::chrono::milliseconds(0)), std::vector<int>{written.ends[0]});
}

TEST(WaitReadable, ATimeoutWithNothingReadyAnswersNone) {
    Pipe quiet;
    const int fds[] = {quiet.ends[0]};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_readable(fds, std::chrono::milliseconds(20)).empty());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));  // poll may round down a little
}

}  // namespace
}  // namespace platform
