/*
 * Runs real child processes whose output comes back through a pipe, and checks reading, exit
 * codes, killing and start errors. A pipe is created first and moved into the start call. From
 * then on the caller polls: reads and waits return at once, so the two helper loops sleep between
 * passes.
 */
#include "platform/piped_child.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

PipedChild start_shell(const std::string& script) {
    auto pipe = OutputPipe::create();
    // EXPECT, because ASSERT only works in functions that return void.
    EXPECT_TRUE(pipe.has_value()) << pipe.error().message();
    const std::vector<OsString> arguments{"-c", script};
    auto child = PipedChild::start("/bin/sh", arguments, std::move(*pipe));
    EXPECT_TRUE(child.has_value()) << child.error().message();
    return std::move(*child);
}

// Everything the child writes, polling as a caller without a thread would.
std::string read_to_end(PipedChild& child) {
    std::string out;
    // Smaller than the output on purpose: the 21 bytes of "first second and more" need at least
    // three reads.
    char buffer[7];
    // Sleeping 1 ms per empty pass limits a silent child to roughly five seconds; the text read so
    // far is then returned and the caller's comparison fails.
    for (int pass = 0; pass < 5000; ++pass) {
        auto read = child.read_available(buffer);
        EXPECT_TRUE(read.has_value()) << read.error().message();
        // Zero bytes alone mean that nothing has arrived yet; only ended marks the end of the
        // output.
        if (!read || read->ended) break;
        out.append(buffer, read->bytes);
        if (read->bytes == 0) std::this_thread::sleep_for(1ms);
    }
    return out;
}

std::optional<int> wait_for_exit(PipedChild& child) {
    for (int pass = 0; pass < 5000; ++pass) {
        auto code = child.try_wait();
        EXPECT_TRUE(code.has_value()) << code.error().message();
        // Two layers: the outer one fails if waiting failed, the inner one is empty while the
        // child still runs. The loop goes on only in the second case.
        if (!code || *code) return code ? *code : std::nullopt;
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

TEST(PipedChild, OutputArrivesThroughThePipeAndTheExitCodeAfter) {
    // The pause splits the output, so the reader also meets a pipe that is empty but still open.
    PipedChild child = start_shell("printf 'first '; sleep 0.05; printf 'second and more'; exit 3");
    EXPECT_EQ(read_to_end(child), "first second and more");
    EXPECT_EQ(wait_for_exit(child), 3);
    EXPECT_EQ(child.try_wait().value(), 3) << "a reaped child keeps its code";
}

TEST(PipedChild, InputAndErrorAreTheNullDeviceAndNothingElseIsInherited) {
    // A descriptor of this process without close-on-exec still stays here.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    // $$ is the shell itself, so ls lists the shell's descriptors. cat ends at once on the null
    // device, and the last echo goes to standard error, so neither adds to the output.
    PipedChild child = start_shell("readlink /proc/$$/fd/0 /proc/$$/fd/2; ls /proc/$$/fd; cat; echo end >&2");
    EXPECT_EQ(read_to_end(child), "/dev/null\n/dev/null\n0\n1\n2\n");
    EXPECT_EQ(wait_for_exit(child), 0);
    ::close(leaked);
}

TEST(PipedChild, ARunningChildIsKilledAndReaped) {
    PipedChild child = start_shell("sleep 30");
    EXPECT_EQ(child.try_wait().value(), std::nullopt);
    char buffer[16];
    const auto nothing = child.read_available(buffer);
    ASSERT_TRUE(nothing.has_value());
    EXPECT_EQ(nothing->bytes, 0u);
    EXPECT_FALSE(nothing->ended);
    const int pid = child.pid();
    child.kill_and_reap();
    // Signal 0 only asks whether the process exists. A killed child that was not yet reaped would
    // still be found, so ESRCH shows the reaping too.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH) << "no child process is left";
    // Death by signal is reported the way shells do it: 128 + 9 = 137.
    EXPECT_EQ(child.try_wait().value(), 128 + SIGKILL);
}

TEST(PipedChild, AMissingProgramIsAStartError) {
    auto pipe = OutputPipe::create();
    ASSERT_TRUE(pipe.has_value());
    auto child = PipedChild::start("/nonexistent/prober", {}, std::move(*pipe));
    ASSERT_FALSE(child.has_value());
    // The failure comes from the start call itself, not later as a child's exit code.
    EXPECT_EQ(child.error().os_code, ENOENT);
    EXPECT_EQ(child.error().message(), "I/O error while starting '/nonexistent/prober': No such file or directory");
}

}  // namespace
}  // namespace platform
