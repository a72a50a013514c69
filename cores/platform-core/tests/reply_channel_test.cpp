/*
 * Checks that taking over standard output reserves the original pipe for the reply, while later
 * prints land on standard error. The takeover changes descriptors of the whole process, so each
 * test does it in a forked child and learns the result from the exit code, with a different
 * nonzero code for each failing step.
 */
#include "platform/reply_channel.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

// Runs `body` in a forked child whose standard output is `out`, its standard
// error `err`; the child's exit code.
template <class Body>
int in_child(int out, int err, Body body) {
    const pid_t pid = ::fork();
    // The child leaves through _exit, so it neither runs the test program's exit handlers nor
    // flushes output buffered before the fork.
    if (pid == 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::_exit(body());
    }
    // The child is reaped before its pipes are read, so what it writes must fit in their buffers.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads until end of file, which comes only once every write end is closed: the caller must close
// its own copies first.
std::string read_all(int fd) {
    std::string bytes;
    char chunk[256];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(n));
    return bytes;
}

TEST(ReplyChannel, OnlyTheReplyReachesThePipe) {
    int reply[2];
    int noise[2];
    ASSERT_EQ(::pipe(reply), 0);
    ASSERT_EQ(::pipe(noise), 0);
    const int code = in_child(reply[1], noise[1], [] {
        auto channel = ReplyChannel::take_standard_output();
        if (!channel) return 3;
        std::printf("printed by a library");
        // Needed because _exit flushes nothing, and so that this text comes before the direct
        // write.
        std::fflush(stdout);
        (void)::write(STDOUT_FILENO, " and written", 12);
        return channel->write_all("{\"reply\":1}") ? 0 : 4;
    });
    ::close(reply[1]);
    ::close(noise[1]);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_all(reply[0]), "{\"reply\":1}");
    EXPECT_EQ(read_all(noise[0]), "printed by a library and written");
    ::close(reply[0]);
    ::close(noise[0]);
}

TEST(ReplyChannel, StandardOutputThatIsNoPipeIsRefused) {
    char path[] = "/tmp/reply-channel-XXXXXX";
    const int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    const int code = in_child(file, file, [] {
        auto channel = ReplyChannel::take_standard_output();
        if (channel) return 5;
        return channel.error().message() == "standard output is not a pipe" ? 0 : 6;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(::lseek(file, 0, SEEK_END), 0) << "nothing written";
    ::close(file);
    ::unlink(path);
}

}  // namespace
}  // namespace platform
