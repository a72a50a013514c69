// Saves killed at random moments: a child process saves one destination in a
// loop and is killed with SIGKILL; the destination must always open whole,
// and the next save must take the lock at once. Also the sample program's
// save, open and save-loop commands.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "build_paths.hpp"
#include "engine/project/project_file.hpp"
#include "platform/save_lock.hpp"
#include "project/project_file_fixtures.hpp"

namespace engine::testing {
namespace {

// The last revision a child saved, in memory both processes see.
class SharedCounter {
public:
    SharedCounter() {
        void* memory = ::mmap(nullptr, sizeof(std::atomic<std::uint64_t>), PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(memory, MAP_FAILED);
        value_ = new (memory) std::atomic<std::uint64_t>(0);
    }
    ~SharedCounter() { ::munmap(value_, sizeof *value_); }
    SharedCounter(const SharedCounter&) = delete;
    SharedCounter& operator=(const SharedCounter&) = delete;

    std::atomic<std::uint64_t>& operator*() const { return *value_; }

private:
    std::atomic<std::uint64_t>* value_ = nullptr;
};

// A child that saves `state` at first, first + 1, ... and records each
// finished save, until it is killed. Starting a forked copy of this process
// takes a millisecond, so that the kills land in saves, not in start-ups.
pid_t start_save_loop(const ProjectState& state, const fs::path& destination, std::uint64_t first,
                      std::atomic<std::uint64_t>& saved) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (std::uint64_t revision = first;; ++revision) {
            if (!save_project_file(state, revision, save_to(destination, true))) ::_exit(1);
            saved.store(revision);
        }
    }
    return pid;
}

TEST(KilledSave, TheDestinationAlwaysOpensAsTheOldOrTheNewRevision) {
    if (!have_tool("unzip")) GTEST_SKIP() << "unzip is not installed";
    ProjectFolder folder;
    const fs::path destination = folder / "loop.melvane";
    const std::string lock_name = project_save_lock_path(destination).filename().string();
    const ProjectState state = two_analysis_state();
    std::uint64_t current = save_project_file(state, 1, save_to(destination, true)).value().revision;
    SharedCounter saved;

    std::mt19937 random(20261217);
    // A forked child starts within a millisecond and one save takes from a
    // few to some tens of milliseconds, with the disk's flushes: moments up to
    // 40 ms after the start land before, in and between saves.
    std::uniform_int_distribution<int> delay_us(0, 40000);
    for (int kill = 0; kill < 50; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        (*saved).store(0);
        const pid_t child = start_save_loop(state, destination, current + 1, *saved);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the loop ended by itself";
        // The last save recorded (the old file when none was), or one more
        // that finished before it was recorded.
        const std::uint64_t recorded = (*saved).load();
        const std::uint64_t reported = recorded == 0 ? current : recorded;

        auto opened = open_project_file(destination);
        ASSERT_TRUE(opened) << opened.error().message();
        EXPECT_GE(opened->file.revision, reported);
        EXPECT_LE(opened->file.revision, reported + 1);
        EXPECT_EQ(opened->state.analyses.size(), 2u);
        EXPECT_EQ(run_shell("unzip -tq " + quoted(destination)).status, 0);
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            const bool expected = name == "loop.melvane" || name == lock_name ||
                                  (name.starts_with(".output-") && name.ends_with(".part"));
            EXPECT_TRUE(expected) << name;
        }
        // The killed holder's lock died with it.
        EXPECT_TRUE(platform::SaveLock::take(project_save_lock_path(destination), platform::LockWait::No));
        current = opened->file.revision;
    }
    // And a whole save after the last kill goes through.
    SaveRequest next = save_to(destination);
    next.opened = open_project_file(destination).value().file;
    auto after = save_project_file(state, current + 1, next);
    EXPECT_TRUE(after) << after.error().message();
}

TEST(ProjectFileSample, SavesOpensAndSavesInALoopUntilKilled) {
    ProjectFolder folder;
    const std::string sample = build_paths::kProjectFileSample;
    const fs::path path = folder / "sample.melvane";

    const Captured save = run_shell(sample + " save " + quoted(folder / "sample.wav") + " 4");
    ASSERT_EQ(save.status, 0) << save.out;
    EXPECT_EQ(save.out, path.string() + " " + sha256sum(path));
    const Captured open = run_shell(sample + " open " + quoted(path));
    EXPECT_EQ(open.status, 0);
    EXPECT_EQ(open.out, "ok revision=4 analyses=2");

    // The loop prints one line per save; killed, it leaves its last or next revision.
    const fs::path log = folder / "loop.log";
    const Captured loop = run_shell("(" + sample + " save-loop " + quoted(path) + " 10 > " + quoted(log) +
                                    " & pid=$!; while ! grep -q 'saved 11' " + quoted(log) +
                                    "; do sleep 0.01; done; kill -9 $pid; wait $pid; echo $?)");
    EXPECT_TRUE(loop.out.ends_with("137")) << loop.out;  // 128 + SIGKILL
    std::istringstream lines(read_text(log));
    std::uint64_t expected = 10;
    std::string line;
    for (; std::getline(lines, line); ++expected) EXPECT_EQ(line, "saved " + std::to_string(expected));
    const std::uint64_t revision = open_project_file(path).value().file.revision;
    EXPECT_GE(revision + 1, expected);
    EXPECT_LE(revision, expected);

    struct Case {
        std::string arguments;
        std::string out;
    };
    const Case failures[] = {
        {"open " + quoted(folder / "missing.melvane"),
         "I/O error while resolving '" + (folder / "missing.melvane").string() + "': No such file or directory"},
        {"save " + quoted(folder / "nowhere" / "x") + " 1", "I/O error while resolving '" +
                                                                 (folder / "nowhere").string() +
                                                                 "': No such file or directory"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.arguments);
        const Captured failed = run_shell(sample + " " + c.arguments);
        EXPECT_EQ(WEXITSTATUS(failed.status), 1);
        EXPECT_EQ(failed.out, c.out);
    }
}

}  // namespace
}  // namespace engine::testing
