/*
 * Checks a lock file that keeps savers apart, both within one process and against the flock
 * command. The fixture gives each test its own folder and lock path, and probes the lock from
 * outside by running the command. The tests cover taking with and without waiting, giving the lock
 * back by release, destruction, move or removal of the file, and paths that must be refused. Those
 * with a second thread or process pass control through atomics or marker files.
 */
#include "platform/save_lock.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SaveLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "save-lock-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        lock_path_ = dir_ / ".lock";
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Exit status of flock(1) trying the lock without waiting: 0 taken, 1 held elsewhere.
    int flock_tool_try() const {
        // The probe is a separate process, so it shows what other programs see. The command gives
        // its lock back when `true` ends, so a successful probe leaves the lock free.
        const std::string command = "flock -n '" + lock_path_.string() + "' true";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Polls without a limit, so use it only for a file that something already running will create.
    static void wait_for(const fs::path& path) {
        while (!fs::exists(path)) std::this_thread::sleep_for(5ms);
    }

    fs::path dir_;
    fs::path lock_path_;
};

TEST_F(SaveLockTest, CreatesAnEmptyPrivateFileAndExcludesASecondLockInTheSameProcess) {
    auto first = SaveLock::take(lock_path_, LockWait::No);
    ASSERT_TRUE(first.has_value()) << first.error().io.message();
    struct stat info {};
    ASSERT_EQ(::stat(lock_path_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);

    // A lock owned by the process as a whole would be granted again here. The refusal needs one
    // tied to each opening of the file.
    const auto second = SaveLock::take(lock_path_, LockWait::No);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().kind, SaveLockError::Kind::Lock);
    EXPECT_EQ(second.error().io.message(), "operation would block");
    EXPECT_EQ(second.error().io.os_code, EWOULDBLOCK);
    EXPECT_EQ(flock_tool_try(), 1);

    first->release();
    EXPECT_FALSE(first->held());
    EXPECT_EQ(flock_tool_try(), 0);
    // The lock taken here is a temporary and is dropped at the end of the statement.
    EXPECT_TRUE(SaveLock::take(lock_path_, LockWait::No).has_value());
}

TEST_F(SaveLockTest, ReleasesWhenTheOwnerIsDestroyedOrMovedOver) {
    {
        auto lock = SaveLock::take(lock_path_, LockWait::No);
        ASSERT_TRUE(lock.has_value());
        // Ownership passes to `moved` alone. The emptied source outlives it, and its own
        // destruction must not matter.
        SaveLock moved = std::move(*lock);
        EXPECT_FALSE(lock->held());
        EXPECT_TRUE(moved.held());
        EXPECT_EQ(flock_tool_try(), 1);
    }
    EXPECT_EQ(flock_tool_try(), 0);

    auto a = SaveLock::take(lock_path_, LockWait::No);
    ASSERT_TRUE(a.has_value());
    // A lock on a different file, so that after the assignment `a` still holds something and only
    // the first path becomes free.
    auto other = SaveLock::take(dir_ / "other.lock", LockWait::No);
    ASSERT_TRUE(other.has_value());
    *a = std::move(*other);  // drops the first lock
    EXPECT_EQ(flock_tool_try(), 0);
}

TEST_F(SaveLockTest, KeepsTheContentOfAnExistingFile) {
    std::ofstream(lock_path_, std::ios::binary) << "kept";
    {
        // Taking the lock must open the file without truncating it, as the path may already hold
        // content.
        auto lock = SaveLock::take(lock_path_, LockWait::Yes);
        ASSERT_TRUE(lock.has_value());
    }
    EXPECT_EQ(read(lock_path_), "kept");
}

TEST_F(SaveLockTest, RefusesALinkAFolderAndAFifoWithoutTouchingThem) {
    const fs::path target = dir_ / "target";
    std::ofstream(target, std::ios::binary) << "victim";
    fs::create_symlink(target, dir_ / "link");
    fs::create_symlink(dir_ / "missing", dir_ / "dangling");
    fs::create_directory(dir_ / "folder");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);

    // Links give ELOOP whether or not their target exists, and a folder gives EISDIR. The fifo has
    // no errno of its own, so the message is compared instead.
    struct Case {
        const char* name;
        int os_code;  // 0: refused as not a regular file
    } const cases[] = {{"link", ELOOP}, {"dangling", ELOOP}, {"folder", EISDIR}, {"fifo", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The waiting form is used on purpose: a bad path must fail at opening and never reach a
        // wait.
        const auto lock = SaveLock::take(dir_ / c.name, LockWait::Yes);
        ASSERT_FALSE(lock.has_value());
        EXPECT_EQ(lock.error().kind, SaveLockError::Kind::Open);
        if (c.os_code != 0) {
            EXPECT_EQ(lock.error().io.os_code, c.os_code);
        } else {
            EXPECT_EQ(lock.error().io.message(), (dir_ / c.name).string() + " is not a regular file");
        }
    }
    EXPECT_EQ(read(target), "victim");
    // Following the dangling link with a creating open would have made this file.
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(SaveLockTest, TheWaitingFormBlocksUntilTheHolderReleases) {
    auto held = SaveLock::take(lock_path_, LockWait::No);
    ASSERT_TRUE(held.has_value());
    std::atomic<bool> granted{false};
    std::thread waiter([&] {
        auto lock = SaveLock::take(lock_path_, LockWait::Yes);
        granted = lock.has_value();
    });
    // Gives the waiter time to reach the lock. A slow start cannot fail the check below, since
    // `granted` is then still false.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(granted.load());
    held->release();
    waiter.join();
    EXPECT_TRUE(granted.load());
}

TEST_F(SaveLockTest, RemovingTheFileWhileHeldLeavesNoFileAndAWaiterLocksTheOneAtThePath) {
    // First the plain case with no waiter: removal takes the file away and ends the hold in one
    // call.
    auto alone = SaveLock::take(lock_path_, LockWait::No);
    ASSERT_TRUE(alone.has_value());
    EXPECT_TRUE(alone->remove());
    EXPECT_FALSE(alone->held());
    EXPECT_FALSE(fs::exists(lock_path_));

    auto held = SaveLock::take(lock_path_, LockWait::No);
    ASSERT_TRUE(held.has_value());
    std::atomic<bool> granted{false};
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        // Opens the file that is about to be removed and waits on its lock.
        auto lock = SaveLock::take(lock_path_, LockWait::Yes);
        granted = lock.has_value();
        while (!done.load()) std::this_thread::sleep_for(5ms);
    });
    std::this_thread::sleep_for(100ms);
    // The waiter may by now have the old file open. A lock on that file would exclude nobody once
    // its name is gone, so the waiter has to end up with a file that is at the path again.
    ASSERT_TRUE(held->remove());
    while (!granted.load()) std::this_thread::sleep_for(5ms);
    // The waiter holds the file at the path, so nobody else can lock it.
    EXPECT_TRUE(fs::exists(lock_path_));
    // Possible only while the waiter keeps its lock, which is why its thread loops until `done` is
    // set.
    auto third = SaveLock::take(lock_path_, LockWait::No);
    EXPECT_FALSE(third.has_value());
    EXPECT_EQ(flock_tool_try(), 1);
    done = true;
    waiter.join();
    EXPECT_EQ(flock_tool_try(), 0);
}

TEST_F(SaveLockTest, ExcludesAndWaitsForTheFlockTool) {
    const fs::path ready = dir_ / "ready";
    const fs::path go = dir_ / "go";
    // The trailing & lets system() return at once while the shell keeps the lock. `ready` is
    // touched only after the lock is granted, and the loop holds it until `go` exists.
    const std::string holder = "flock '" + lock_path_.string() + "' sh -c 'touch \"" + ready.string() +
                               "\"; while [ ! -e \"" + go.string() + "\" ]; do sleep 0.01; done' &";
    ASSERT_EQ(std::system(holder.c_str()), 0);
    wait_for(ready);

    const auto refused = SaveLock::take(lock_path_, LockWait::No);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().io.message(), "operation would block");

    std::atomic<bool> granted{false};
    std::thread waiter([&] {
        auto lock = SaveLock::take(lock_path_, LockWait::Yes);
        granted = lock.has_value();
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(granted.load());
    // Creating the file is the signal; its content is not read.
    std::ofstream(go).put('\n');
    waiter.join();
    EXPECT_TRUE(granted.load());
}

TEST_F(SaveLockTest, AMissingFolderIsAnOpenError) {
    // The lock file may be created, but its parent folders may not.
    const auto lock = SaveLock::take(dir_ / "no" / "such" / ".lock", LockWait::Yes);
    ASSERT_FALSE(lock.has_value());
    EXPECT_EQ(lock.error().kind, SaveLockError::Kind::Open);
    EXPECT_EQ(lock.error().io.os_code, ENOENT);
}

}  // namespace
}  // namespace platform
