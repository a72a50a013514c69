/*
 * Starts real programs and checks what they receive and what the caller learns about their end.
 * The tests run /bin/sh with small scripts, letting the child write its view of arguments or
 * signals to a file that is read after wait(). That order matters, since the file is complete only
 * once the child has exited. Failures to start must surface from start() itself, not as an exit
 * code.
 */
#include "platform/child_process.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

class ChildProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "child-process-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
};

TEST_F(ChildProcessTest, PassesEachArgumentAsItIsWithoutAShell) {
    const fs::path out = dir_ / "out";
    // Shell syntax inside an argument stays text: no expansion, no second command.
    const std::vector<OsString> arguments{"-c", "printf '%s\\n' \"$#\" \"$@\" > \"$0\"", out.string(),
                                          "two words", "$HOME; touch pwned", ""};
    auto child = ChildProcess::start("/bin/sh", arguments);
    ASSERT_TRUE(child.has_value()) << child.error().message();
    const auto code = child->wait();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(read(out), "3\ntwo words\n$HOME; touch pwned\n\n");
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(ChildProcessTest, ReportsExitCodesAndSignals) {
    // The shell sends SIGTERM to itself, as $$ is its own process id. Death by signal is reported
    // as 128 plus the signal number, here 143.
    struct Case {
        const char* script;
        int expected;
    } const cases[] = {{"exit 0", 0}, {"exit 7", 7}, {"kill -TERM $$", 128 + 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const std::vector<OsString> arguments{"-c", c.script};
        auto child = ChildProcess::start("/bin/sh", arguments);
        ASSERT_TRUE(child.has_value());
        EXPECT_GT(child->pid(), 0);
        EXPECT_EQ(child->wait(), c.expected);
        EXPECT_FALSE(child->wait().has_value());  // reaped once
    }
}

TEST_F(ChildProcessTest, TheChildStartsWithoutTheCallersBlockedOrIgnoredSignals) {
    // A blocked mask and ignored signals both survive exec, so without a reset in start() the
    // child would inherit them. Both are set here just before the child is started.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigset_t previous;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_pipe {};
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old_pipe), 0);

    // SigBlk and SigIgn of /proc/self/status are hexadecimal masks; bit 14 is SIGTERM, bit 12 SIGPIPE.
    const fs::path out = dir_ / "status";
    const std::vector<OsString> arguments{"-c", "grep -E '^Sig(Blk|Ign)' /proc/self/status > \"$0\"", out.string()};
    auto child = ChildProcess::start("/bin/sh", arguments);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::sigaction(SIGPIPE, &old_pipe, nullptr);
    // The mask and the SIGPIPE action are restored before this assertion, because a failed ASSERT
    // leaves the test at once and would carry them into later tests.
    ASSERT_TRUE(child.has_value());
    ASSERT_EQ(child->wait(), 0);
    const std::string status = read(out);
    // A missing key yields all ones, so the checks below fail instead of passing by accident.
    // stoull skips the tab after the key and stops at the line's end, so the rest of the text does
    // no harm.
    const auto mask_of = [&](const std::string& key) {
        const std::size_t at = status.find(key);
        return at == std::string::npos ? ~0ull : std::stoull(status.substr(at + key.size()), nullptr, 16);
    };
    EXPECT_EQ(mask_of("SigBlk:") & (1ull << (SIGTERM - 1)), 0u) << status;
    EXPECT_EQ(mask_of("SigIgn:") & (1ull << (SIGPIPE - 1)), 0u) << status;
}

TEST_F(ChildProcessTest, AProgramThatCannotStartIsAnError) {
    const fs::path data = dir_ / "data.txt";
    std::ofstream(data) << "not a program";
    // The data file lacks execute permission, which gives EACCES. A bare "sh" is refused with
    // EINVAL although a search of PATH could find it: the program has to be given as an absolute
    // path.
    struct Case {
        const char* name;
        fs::path program;
        int os_code;
    } const cases[] = {
        {"missing", dir_ / "missing", ENOENT},
        {"not executable", data, EACCES},
        {"relative", "sh", EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto child = ChildProcess::start(c.program, {});
        ASSERT_FALSE(child.has_value());
        EXPECT_EQ(child.error().os_code, c.os_code);
        EXPECT_EQ(child.error().message(),
                  "I/O error while starting '" + c.program.string() + "': " + child.error().system_text());
    }
}

}  // namespace
}  // namespace platform
