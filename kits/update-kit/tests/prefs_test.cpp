/*
 * Each test runs the update preferences against real files: it puts a JSON text in place, calls an
 * operation, then compares both the returned value and the exact bytes left on disk. The expected
 * texts are compact JSON with a fixed key order, so a change in the writer's format shows up in
 * many tests at once. The table tests reuse one set of folders for all their rows, so each row
 * removes or overwrites what the row before it left. The last tests bring in other processes to
 * show that a transaction is one locked read, change and write.
 */
#include "update/prefs.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/save_lock.hpp"
#include "support/user_folders.hpp"

namespace update {
namespace {

using testing::read_file;
using testing::UserFolders;
using testing::write_file;

constexpr const char* kProduct = "melvane";

class PrefsTest : public ::testing::Test {
protected:
    // Built from the test folders rather than from update_prefs_path, so the first test can
    // compare the two.
    std::filesystem::path prefs_file() const { return folders_.prefs_folder(kProduct) / "updates.json"; }
    // No text means that nothing is written; a file already there stays, so loops that need a
    // missing file remove it first.
    void write_prefs(const std::optional<std::string>& text) const {
        if (text) write_file(prefs_file(), *text);
    }
    UserFolders folders_;
};

TEST_F(PrefsTest, LocationsFollowTheUserFolders) {
    EXPECT_EQ(update_prefs_path(kProduct).value(), prefs_file());
    EXPECT_EQ(update_cache_dir(kProduct).value(), folders_.cache_folder(kProduct));
}

TEST_F(PrefsTest, NoLocalDataFolderHasNoCacheDirectory) {
    // The value is copied into a string because the pointer from getenv need not survive unsetenv.
    const std::optional<std::string> home = std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    const auto dir = update_cache_dir(kProduct);
    // HOME goes back before the assertion, which returns from the test on failure and would leave
    // later tests without it.
    if (home) ::setenv("HOME", home->c_str(), 1);
    ASSERT_FALSE(dir);
    EXPECT_EQ(dir.error().message(), "No user cache directory");
}

// A missing file reads as the defaults: automatic on, time 0, nothing pending. Text that is
// present but does not fit is a Json error and never falls back to those defaults.
TEST_F(PrefsTest, ReadingTheFile) {
    struct Case {
        const char* name;
        std::optional<std::string> text;  // none: no file
        std::optional<Prefs> expected;    // none: an error
        std::string error;
    };
    // A record may also be an array in the order automatic, last_check, pending. Only pending may
    // be left out, so "[false,5]" reads as off, 5 and none, while "[false]" is too short. In the
    // object form, unknown keys are skipped but a repeated known key is an error.
    const Case cases[] = {
        {"no file", std::nullopt, Prefs{true, 0, std::nullopt}, ""},
        {"object", R"({"automatic":false,"last_check":7,"pending":"0.2.0"})", Prefs{false, 7, "0.2.0"}, ""},
        {"pending absent", R"({"automatic":true,"last_check":7})", Prefs{true, 7, std::nullopt}, ""},
        {"unknown key", R"({"automatic":true,"extra":[1],"last_check":7,"pending":null})", Prefs{true, 7, std::nullopt}, ""},
        {"array of three", "[false,5,null]", Prefs{false, 5, std::nullopt}, ""},
        {"array of two", "[false,5]", Prefs{false, 5, std::nullopt}, ""},
        {"array of one", "[false]", std::nullopt, "invalid length 1, expected struct Prefs with 3 elements"},
        {"missing last_check", R"({"automatic":true,"pending":null})", std::nullopt, "missing field `last_check`"},
        {"key twice", R"({"automatic":true,"automatic":false,"last_check":1})", std::nullopt,
         "duplicate field `automatic`"},
        {"not a record", R"("updates")", std::nullopt, "invalid type: string \"updates\", expected struct Prefs"},
        {"negative time", R"({"automatic":true,"last_check":-1})", std::nullopt, ""},
        {"not JSON", "{", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing a file that does not exist just returns false, so this also works on the first
        // row.
        std::filesystem::remove(prefs_file());
        write_prefs(c.text);
        const auto prefs = read_update_prefs(prefs_file());
        if (c.expected) {
            ASSERT_TRUE(prefs) << prefs.error().message();
            EXPECT_EQ(*prefs, *c.expected);
        } else {
            ASSERT_FALSE(prefs);
            EXPECT_EQ(prefs.error().kind, Error::Kind::Json);
            // An empty error text in a row means that only the kind of the error is checked, not
            // its wording.
            if (!c.error.empty()) {
                EXPECT_EQ(prefs.error().message(), c.error);
            }
        }
    }
}

// A claim is the decision whether to check now, combined with recording the time if the answer is
// yes. The time is passed in, so the one-day limit can be tested to the second.
TEST_F(PrefsTest, ClaimingACheck) {
    constexpr std::uint64_t kNow = 1'800'000'000;
    struct Case {
        const char* name;
        std::optional<std::string> file;
        // This says who asks, true for an automatic check and false for a user's; it is not the
        // stored setting. In the user row it is false, the claim is allowed, and the stored
        // setting stays off.
        bool automatic;
        bool allowed;
        std::string written;
    };
    const auto prefs_text = [](bool automatic, std::uint64_t last) {
        return std::string("{\"automatic\":") + (automatic ? "true" : "false") +
               ",\"last_check\":" + std::to_string(last) + ",\"pending\":null}";
    };
    // An automatic claim needs 86400 full seconds. A stored 1799913601 is 86399 s old, so it is
    // refused and kept; 1799913600 is old enough and becomes kNow. A stored time 5 s ahead is
    // allowed and pulled back to kNow, so a clock that was once wrong cannot block checks until
    // that time arrives.
    const Case cases[] = {
        {"no file", std::nullopt, true, true, prefs_text(true, kNow)},
        {"86399 s later", prefs_text(true, kNow - 86399), true, false, prefs_text(true, kNow - 86399)},
        {"86400 s later", prefs_text(true, kNow - 86400), true, true, prefs_text(true, kNow)},
        {"last check in the future", prefs_text(true, kNow + 5), true, true, prefs_text(true, kNow)},
        {"user check with automatic off", prefs_text(false, kNow - 10), false, true, prefs_text(false, kNow)},
        // The refused claim still rewrites the file: the unknown key is gone.
        {"automatic check with automatic off", R"({"automatic":false,"last_check":3,"x":1,"pending":null})", true,
         false, prefs_text(false, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(prefs_file());
        write_prefs(c.file);
        const auto claim = detail::claim_update_check_at(kProduct, c.automatic, kNow);
        ASSERT_TRUE(claim) << claim.error().message();
        EXPECT_EQ(claim->allowed, c.allowed);
        EXPECT_EQ(read_file(prefs_file()), c.written);
        // The returned record must be the state after the claim, so writing it out gives the same
        // bytes as the file.
        EXPECT_EQ(detail::write_prefs_text(claim->prefs), c.written);
    }
}

TEST_F(PrefsTest, FirstClaimWritesTheCompactRecordThatJqReads) {
    const auto claim = claim_update_check(kProduct, true);
    ASSERT_TRUE(claim) << claim.error().message();
    // This claim uses the real clock, so the expected texts below are built from the time it
    // returned.
    const std::uint64_t now = claim->prefs.last_check;
    EXPECT_GE(now, 1'700'000'000u);
    EXPECT_EQ(read_file(prefs_file()),
              "{\"automatic\":true,\"last_check\":" + std::to_string(now) + ",\"pending\":null}");
    // With -e, jq exits with a non-zero status when its result is false or null, so the exit
    // status alone tells whether every condition held. The key count catches additional fields.
    const std::string jq = "jq -e '.automatic == true and .last_check == " + std::to_string(now) +
                           " and .pending == null and (keys | length) == 3' '" + prefs_file().string() +
                           "' >/dev/null";
    EXPECT_EQ(std::system(jq.c_str()), 0);
    // The folder holds the file and its empty lock, and no temporary file.
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(folders_.prefs_folder(kProduct))) {
        ++entries;
        EXPECT_TRUE(e.path().filename() == "updates.json" || e.path().filename() == "updates.lock") << e.path();
    }
    // The loop would also pass with one of the two files missing; the count rules that out.
    EXPECT_EQ(entries, 2u);
    EXPECT_EQ(std::filesystem::file_size(folders_.prefs_folder(kProduct) / "updates.lock"), 0u);
}

TEST_F(PrefsTest, PendingReleaseIsSetAndClearedByExactText) {
    // No file exists yet, so the first change starts from the defaults. That is where the
    // automatic true and last_check 0 in the later texts come from.
    ASSERT_TRUE(set_pending_update(kProduct, "0.2.0-RC.1"));
    // Text that does not match is no error: the call succeeds and returns the record with its
    // pending release untouched.
    const auto different_case = clear_pending_update(kProduct, "0.2.0-rc.1");
    ASSERT_TRUE(different_case);
    EXPECT_EQ(different_case->pending, "0.2.0-RC.1");
    const auto same = clear_pending_update(kProduct, "0.2.0-RC.1");
    ASSERT_TRUE(same);
    EXPECT_EQ(same->pending, std::nullopt);
    EXPECT_EQ(read_file(prefs_file()), R"({"automatic":true,"last_check":0,"pending":null})");
    const auto off = set_automatic_checks(kProduct, false);
    ASSERT_TRUE(off);
    EXPECT_EQ(read_file(prefs_file()), R"({"automatic":false,"last_check":0,"pending":null})");
}

// A pending release counts as installed when both texts parse as versions and the running one is
// equal or newer. Loading then clears it in the file and returns it as confirmed; in the other
// rows the file keeps its exact bytes.
TEST_F(PrefsTest, LoadingConfirmsAnInstalledPendingRelease) {
    struct Case {
        const char* name;
        const char* pending;
        const char* running;
        std::optional<std::string> confirmed;
    };
    const Case cases[] = {
        {"running older", "0.2.0", "0.1.0", std::nullopt},
        {"running the pending release", "0.2.0", "0.2.0", "0.2.0"},
        {"running a newer release", "0.2.0", "0.3.0", "0.2.0"},
        {"pending is no version", "latest", "0.3.0", std::nullopt},
        {"running version is no version", "0.2.0", "v0.3", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = std::string(R"({"automatic":true,"last_check":9,"pending":")") + c.pending + "\"}";
        write_prefs(before);
        // Created anew for each row, since a confirmed row deletes it.
        const auto installer = folders_.cache_folder(kProduct) / "melvane-0.2.0-linux-x64.AppImage";
        write_file(installer, "installer");

        const auto loaded = load_update_prefs(kProduct, c.running);
        ASSERT_TRUE(loaded) << loaded.error().message();
        // The confirmed version is the pending one, not the running one: with 0.3.0 running, it is
        // the 0.2.0 installer that goes.
        if (loaded->confirmed) delete_saved_installer(kProduct, *loaded->confirmed);

        if (c.confirmed) {
            ASSERT_TRUE(loaded->confirmed);
            EXPECT_EQ(version_text(*loaded->confirmed), *c.confirmed);
            EXPECT_EQ(loaded->prefs.pending, std::nullopt);
            EXPECT_EQ(read_file(prefs_file()), R"({"automatic":true,"last_check":9,"pending":null})");
            EXPECT_FALSE(std::filesystem::exists(installer));
        } else {
            EXPECT_FALSE(loaded->confirmed);
            EXPECT_EQ(loaded->prefs.pending, c.pending);
            EXPECT_EQ(read_file(prefs_file()), before);
            EXPECT_TRUE(std::filesystem::exists(installer));
        }
    }
}

// Each operation has to read the record before it can change it, so the read error comes back and
// nothing is written.
TEST_F(PrefsTest, AnUnreadableFileFailsEveryOperationAndStaysAsItIs) {
    // Valid JSON that lacks a required field, so a parser that filled in defaults would fail here.
    const std::string broken = R"({"automatic":true,"pending":null})";
    write_prefs(broken);
    const std::string expected = "missing field `last_check`";
    EXPECT_EQ(load_update_prefs(kProduct, "0.1.0").error().message(), expected);
    EXPECT_EQ(set_pending_update(kProduct, "0.2.0").error().message(), expected);
    EXPECT_EQ(clear_pending_update(kProduct, "0.2.0").error().message(), expected);
    EXPECT_EQ(set_automatic_checks(kProduct, false).error().message(), expected);
    EXPECT_EQ(claim_update_check(kProduct, false).error().message(), expected);
    EXPECT_EQ(read_file(prefs_file()), broken);
}

TEST_F(PrefsTest, ATemporaryFileThatCannotBeCreatedNamesItsPath) {
    // This creates the folder and its files while writing is still allowed, so the later failure
    // can only come from the new temporary file.
    ASSERT_TRUE(set_automatic_checks(kProduct, true));
    const auto folder = folders_.prefs_folder(kProduct);
    // Without write permission on the folder, existing files can still be opened but no entry can
    // be added.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const auto failed = set_automatic_checks(kProduct, false);
    // Restored before any check can leave the test, so the folder does not stay read-only.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message().starts_with("Permission denied at path \"" + folder.string() + "/.tmp"))
        << failed.error().message();
    // New text goes to a temporary file first, so a failure there leaves the old record whole.
    EXPECT_EQ(read_file(prefs_file()), R"({"automatic":true,"last_check":0,"pending":null})");
}

// The time field serves as a counter here. If both processes read the same value and each wrote it
// plus one, an increment would be lost and the total would fall below 400.
TEST_F(PrefsTest, TwoProcessesLoseNoTransaction) {
    constexpr int kEach = 200;
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < kEach; ++i) {
                // The child leaves through _exit, which skips destructors and exit handlers, so it
                // does not tear down the fixture it shares with the parent.
                if (!detail::transact_update_prefs(kProduct, [](Prefs& p) { ++p.last_check; })) ::_exit(1);
            }
            ::_exit(0);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(read_update_prefs(prefs_file()).value().last_check, 2u * kEach);
}

TEST_F(PrefsTest, ATransactionWaitsForAnotherHolderOfTheLock) {
    const auto lock_path = folders_.prefs_folder(kProduct) / "updates.lock";
    // flock creates a missing lock file but not a missing folder.
    std::filesystem::create_directories(lock_path.parent_path());
    // flock(1) holds the lock for a moment; the transaction can only end after it.
    const std::string path = lock_path.string();
    const char* argv[] = {"flock", path.c_str(), "sleep", "1", nullptr};
    pid_t holder = -1;
    ASSERT_EQ(::posix_spawnp(&holder, "flock", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Starting the process does not mean that it has the lock yet, so the test tries the lock
    // without waiting until it is refused.
    for (;;) {
        auto probe = platform::SaveLock::take(lock_path, platform::LockWait::No);
        if (!probe) break;
        // A successful probe must let go at once, or it would itself keep flock out.
        probe->release();
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "flock never took the lock";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto start = std::chrono::steady_clock::now();
    // This call has to block until sleep ends and flock exits.
    ASSERT_TRUE(set_automatic_checks(kProduct, false));
    // flock held it for most of its second still; the margin is for a slow machine.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    int status = 0;
    EXPECT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_FALSE(read_update_prefs(prefs_file()).value().automatic);
}

TEST(UnixTime, IsWholeSecondsOfTheSystemClock) {
    const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const std::uint64_t now = unix_time_now();
    EXPECT_GE(now, static_cast<std::uint64_t>(before));
    // The second may turn between the two readings: 99.9 gives 99 for the first and 100.1 gives
    // 100 for the other.
    EXPECT_LE(now, static_cast<std::uint64_t>(before) + 1);
}

}  // namespace
}  // namespace update
