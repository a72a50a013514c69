#include "build_paths.hpp"
#include "update/handover.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "support/sha256_text.hpp"
#include "support/user_folders.hpp"

namespace update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_file;
using testing::sha256_text;
using testing::UserFolders;
using testing::write_file;

const fs::path kHelper = build_paths::kUpdateHelper;

std::vector<std::string> nul_separated(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\0', start);
        out.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// The exit status of `pid`, a child of this process, reaped within `limit`;
// none when it still runs.
std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t rc = ::waitpid(pid, &status, WNOHANG);
        if (rc == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (rc < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

// Whether `pid`, a process this one cannot wait for (not its child), is still
// running, neither ended nor a zombie, after `span`.
bool runs_for(pid_t pid, std::chrono::milliseconds span) {
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    const auto deadline = std::chrono::steady_clock::now() + span;
    for (;;) {
        // The state follows the program name, which is in parentheses.
        const std::string text = read_file(stat);
        const auto name_end = text.rfind(')');
        if (name_end == std::string::npos || name_end + 2 >= text.size()) return false;
        const char state = text[name_end + 2];
        if (state == 'Z' || state == 'X') return false;
        if (std::chrono::steady_clock::now() >= deadline) return true;
        std::this_thread::sleep_for(10ms);
    }
}

// The arguments and the variables of the program `pid` runs, once it runs it.
// posix_spawn returns as soon as the exec has replaced the child's memory, a
// moment before the kernel records where the new program's arguments and
// variables lie; until then both read empty.
std::pair<std::vector<std::string>, std::vector<std::string>> started_program(pid_t pid,
                                                                              std::chrono::milliseconds limit) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto arguments = nul_separated(read_file(proc + "/cmdline"));
        auto environment = nul_separated(read_file(proc + "/environ"));
        if ((!arguments.empty() && !environment.empty()) || std::chrono::steady_clock::now() >= deadline) {
            return {std::move(arguments), std::move(environment)};
        }
        std::this_thread::sleep_for(10ms);
    }
}

enum class Start {
    Launch,        // launch_installer_with, as the application does
    NoProcessHandle,  // the helper spawned with only its variables: no pidfd to wait on
};

// A stand-in application in a child process: it hands the installer over,
// reports the helper's process id, then lives until told to exit.
class Application {
public:
    Application(const fs::path& installer, const Download& release, Start how) {
        int report[2];
        int go[2];
        if (::pipe(report) != 0 || ::pipe(go) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(report[0]);
            ::close(go[1]);
            int helper = -1;
            if (how == Start::Launch) {
                const auto started = detail::launch_installer_with(kHelper, installer, release);
                helper = started ? *started : -1;
            } else {
                const std::string path = kHelper.string();
                std::vector<std::string> env{std::string(kParentVariable) + "=" + std::to_string(::getpid()),
                                             std::string(kInstallerVariable) + "=" + installer.string(),
                                             std::string(kShaVariable) + "=" + release.sha256};
                std::vector<char*> envp;
                for (auto& e : env) envp.push_back(e.data());
                envp.push_back(nullptr);
                char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
                pid_t pid = -1;
                helper = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
            }
            (void)!::write(report[1], &helper, sizeof helper);
            char byte;
            (void)!::read(go[0], &byte, 1);
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(go[0]);
        go_ = go[1];
        if (::read(report[0], &helper_, sizeof helper_) != sizeof helper_) helper_ = -1;
        ::close(report[0]);
    }
    ~Application() {
        exit();
        if (go_ >= 0) ::close(go_);
    }

    pid_t helper() const { return helper_; }
    pid_t pid() const { return pid_; }
    void exit() {
        if (pid_ <= 0) return;
        (void)!::write(go_, "x", 1);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    void kill() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    pid_t helper_ = -1;
    int go_ = -1;
};

class HandoverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Orphaned helpers come to this process, which can then reap them.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }
    void SetUp() override {
        installer_ = folders_.cache_folder("melvane") / "melvane-1.2.0-linux-x64.AppImage";
        const std::string bytes = read_file(build_paths::kTestInstaller);
        ASSERT_FALSE(bytes.empty());
        write_file(installer_, bytes);
        fs::permissions(installer_, fs::perms::owner_all);
        release_ = Download{"1.2.0", installer_.filename().string(), bytes.size(), sha256_text(bytes), "https://dl.test/",
                            "linux-x64", "x86_64", "appimage"};
    }
    fs::path marker() const { return installer_.string() + ".ran"; }
    // Replaces the installer with a runnable one of other bytes (one more at its end).
    void replace_installer() const {
        const fs::path other = installer_.string() + ".new";
        write_file(other, read_file(installer_) + '\0');
        fs::permissions(other, fs::perms::owner_all);
        fs::rename(other, installer_);
    }

    UserFolders folders_;
    fs::path installer_;
    Download release_;
};

TEST_F(HandoverTest, TheHelperWaitsForTheApplicationThenRunsTheInstaller) {
    Application app(installer_, release_, Start::Launch);
    const pid_t helper = app.helper();
    ASSERT_GT(helper, 0);
    const std::string proc = "/proc/" + std::to_string(helper);

    // The program itself, started without a shell, with no argument but its path.
    const auto [arguments, environment] = started_program(helper, 5s);
    EXPECT_EQ(fs::read_symlink(proc + "/exe"), fs::canonical(kHelper));
    EXPECT_EQ(arguments, std::vector<std::string>{kHelper.string()});
    // Its variables once each with the values of the hand-over.
    const std::pair<std::string, std::string> expected[] = {
        {kParentVariable, std::to_string(app.pid())},
        {kInstallerVariable, installer_.string()},
        {kShaVariable, release_.sha256},
    };
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(std::count_if(environment.begin(), environment.end(),
                                [&](const std::string& e) { return e.starts_with(name + "="); }),
                  1);
        EXPECT_NE(std::find(environment.begin(), environment.end(), name + "=" + value), environment.end());
    }
    // Standard streams on /dev/null and the application's process handle; nothing else.
    // (The loader opens libraries for a moment while the helper starts.)
    const std::set<std::string> kept{"0", "1", "2", "3"};
    std::set<std::string> descriptors;
    for (const auto deadline = std::chrono::steady_clock::now() + 2s;
         descriptors != kept && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(10ms)) {
        descriptors.clear();
        for (const auto& e : fs::directory_iterator(proc + "/fd")) descriptors.insert(e.path().filename().string());
    }
    EXPECT_EQ(descriptors, kept);
    EXPECT_EQ(fs::read_symlink(proc + "/fd/0"), "/dev/null");
    EXPECT_EQ(fs::read_symlink(proc + "/fd/3"), "anon_inode:[pidfd]");
    // A session of its own.
    EXPECT_EQ(::getsid(helper), helper);

    EXPECT_TRUE(runs_for(helper, 300ms)) << "the helper did not wait for the application";
    EXPECT_FALSE(fs::exists(marker()));

    app.exit();
    EXPECT_EQ(wait_exit(helper, 5s), 0);
    EXPECT_EQ(read_file(marker()), "1") << "the installer ran with no argument but its name";
}

TEST_F(HandoverTest, AnInstallerChangedBeforeTheHandOverStartsNothing) {
    replace_installer();
    const auto direct = detail::launch_installer_with(kHelper, installer_, release_);
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().message(), "The saved installer failed verification.");
    const auto launched = launch_installer(installer_, release_);
    ASSERT_FALSE(launched);
    EXPECT_EQ(launched.error().message(), "The saved installer failed verification.");
    fs::remove(installer_);
    EXPECT_EQ(launch_installer(installer_, release_).error().message(), "The saved installer failed verification.");
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a process was started";
}

TEST_F(HandoverTest, AnInstallerReplacedAfterTheHandOverIsNotRun) {
    Application app(installer_, release_, Start::Launch);
    ASSERT_GT(app.helper(), 0);
    replace_installer();
    app.exit();
    EXPECT_EQ(wait_exit(app.helper(), 5s), 1);
    EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(HandoverTest, AKilledApplicationStillLetsTheHelperGoOn) {
    Application app(installer_, release_, Start::Launch);
    ASSERT_GT(app.helper(), 0);
    app.kill();
    EXPECT_EQ(wait_exit(app.helper(), 5s), 0);
    EXPECT_EQ(read_file(marker()), "1");
}

TEST_F(HandoverTest, WithoutAProcessHandleTheHelperWaitsForItsParentToChange) {
    Application app(installer_, release_, Start::NoProcessHandle);
    ASSERT_GT(app.helper(), 0);
    EXPECT_TRUE(runs_for(app.helper(), 300ms)) << "the helper did not wait for its parent";
    EXPECT_FALSE(fs::exists(marker()));
    app.exit();
    EXPECT_EQ(wait_exit(app.helper(), 5s), 0);
    EXPECT_EQ(read_file(marker()), "1");
}

TEST_F(HandoverTest, TheHelperIsLookedForBesideTheApplication) {
    EXPECT_EQ(installer_helper_path(), fs::read_symlink("/proc/self/exe").parent_path() / "melvane-update-helper");
    // Beside this test program there is none: the system's text, and nothing started.
    const auto launched = launch_installer(installer_, release_);
    ASSERT_FALSE(launched);
    EXPECT_EQ(launched.error().kind, Error::Kind::Os);
    EXPECT_NE(launched.error().message().find("No such file or directory"), std::string::npos)
        << launched.error().message();
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a process was started";
}

}  // namespace
}  // namespace update
