/*
 * Checks the preference store against real files: a round trip, reads by type, damaged files, and
 * a process killed while saving. Most tests open a store on a path, set or read values, save, and
 * then look at the bytes on disk or open a second store on the same path. The fixture gives each
 * test a folder of its own and removes it afterwards. The last test relies on fork, pipes and
 * signals, so it needs a POSIX system.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kavri/persisted_store.hpp"

namespace {

namespace fs = std::filesystem;

// The folder name joins the process id and the test name, so tests running at the same time in
// different processes do not meet. SetUp clears what an earlier process with the same id may have
// left, but does not create the folder.
class PersistedStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("kavri-store-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Binary mode keeps the bytes exact. A file that cannot be opened reads as an empty string.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a store opens it.
        std::ofstream(p, std::ios::binary) << bytes;
    }

    fs::path folder_;
};

TEST_F(PersistedStoreTest, SaveLoadSaveGivesIdenticalBytes) {
    // None of these folders exists yet, so the first save has to create the whole chain.
    const fs::path path = folder_ / "Quelor Software" / "Kit Gallery" / "preferences.json";
    auto store = kavri::PersistedStore::open(path);
    store.set_integer("melvane.appearance", 2);
    store.set_integer("melvane.accent", 1);
    store.set_string_list("melvane.recent", {"/home/user/take one.melvane", "/tmp/\u00e9t\u00e9.wav"});
    store.set_string("kavri.language.selection", "fr");
    store.set_number("zoom", 0.1);
    store.set_bool("reduced", true);
    ASSERT_TRUE(store.save().has_value()) << "the folder and its parents are created";
    const std::string first = read(path);

    const auto again = kavri::PersistedStore::open(path);
    EXPECT_EQ(again.get_integer("melvane.appearance"), 2);
    EXPECT_EQ(again.get_string("kavri.language.selection"), "fr");
    EXPECT_EQ(again.get_number("zoom"), 0.1);
    EXPECT_EQ(again.get_bool("reduced"), true);
    ASSERT_TRUE(again.get_string_list("melvane.recent").has_value());
    EXPECT_EQ(again.get_string_list("melvane.recent")->size(), 2u);
    ASSERT_TRUE(again.save().has_value());
    // The second store was filled only from the file, so equal bytes mean that key order, the
    // number 0.1 and the non-ASCII path all survive reading and writing.
    EXPECT_EQ(read(path), first);
    int leftovers = 0;
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
        leftovers += entry.path().filename() != "preferences.json";
    }
    EXPECT_EQ(leftovers, 0) << "no temporary file stays beside it";
}

TEST_F(PersistedStoreTest, AWrongTypeFallsBackForThatKeyAlone) {
    const fs::path path = folder_ / "preferences.json";
    // The list holds a string and a number, and the mixed list is refused whole rather than
    // shortened to its strings. The last number is 2^64 - 1, above the signed 64-bit maximum of
    // 2^63 - 1.
    write(path, R"({"melvane.appearance": "dark", "melvane.accent": 3, "melvane.recent": ["a", 7],)"
                R"( "kavri.language.selection": "de", "big": 18446744073709551615})");
    const auto store = kavri::PersistedStore::open(path);
    EXPECT_FALSE(store.get_integer("melvane.appearance").has_value());
    EXPECT_EQ(store.get_string("melvane.appearance"), "dark");
    EXPECT_EQ(store.get_integer("melvane.accent"), 3);
    EXPECT_FALSE(store.get_string("melvane.accent").has_value());
    EXPECT_FALSE(store.get_string_list("melvane.recent").has_value());
    EXPECT_EQ(store.get_string("kavri.language.selection"), "de");
    EXPECT_FALSE(store.get_integer("big").has_value()) << "beyond the signed range";
    EXPECT_FALSE(store.get_bool("missing").has_value());
}

TEST_F(PersistedStoreTest, BadFilesReadEmptyAndAreReplacedAtTheNextSave) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The binary case passes its length because its first byte is zero and would end a C string.
    // The last case is well-formed JSON of 7 + 1048576 + 2 bytes, so only its size can be the
    // reason to refuse it.
    const Case cases[] = {
        {"truncated", R"({"melvane.appearance": 2, "melvane.acc)"},
        {"an array", "[1, 2]"},
        {"empty", ""},
        {"binary", std::string("\x00\xff\x10", 3)},
        {"over 1 MiB", "{\"k\": \"" + std::string(1u << 20, 'x') + "\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder_ / (std::string(c.name) + ".json");
        write(path, c.bytes);
        auto store = kavri::PersistedStore::open(path);
        EXPECT_FALSE(store.get_integer("melvane.appearance").has_value());
        // The whole store must be empty: the truncated file contains a complete first pair, and
        // even that is not kept.
        EXPECT_EQ(store.serialized(), "{}\n");
        store.set_integer("melvane.appearance", 1);
        ASSERT_TRUE(store.save().has_value());
        EXPECT_EQ(kavri::PersistedStore::open(path).get_integer("melvane.appearance"), 1);
    }
    // A folder in the file's place is refused too, and the save reports the failure.
    fs::create_directories(folder_ / "a-folder.json");
    auto store = kavri::PersistedStore::open(folder_ / "a-folder.json");
    EXPECT_EQ(store.serialized(), "{}\n");
    EXPECT_FALSE(store.save().has_value());
}

TEST_F(PersistedStoreTest, ASaveKilledMidwayLeavesTheOldFile) {
    const fs::path path = folder_ / "preferences.json";
    auto old_store = kavri::PersistedStore::open(path);
    old_store.set_string("value", "old");
    ASSERT_TRUE(old_store.save().has_value());
    const std::string old_bytes = read(path);
    auto new_store = kavri::PersistedStore::open(path);
    // 900 * 1024 = 921600 bytes stay below the 1048576 of 1 MiB, while the size makes a save long
    // enough for a kill to land inside it.
    new_store.set_string("value", std::string(900 * 1024, 'n'));  // just under the read cap
    const std::string new_bytes = new_store.serialized();

    int killed_before_rename = 0;
    for (int attempt = 0; attempt < 12; ++attempt) {
        // The pipe lets the parent wait until the child is running, so the delay below does not
        // include the time the fork takes.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            const char go = 'g';
            (void)::write(ready[1], &go, 1);
            // The child saves until it is killed and never leaves this loop, so it cannot run on
            // into the rest of the test.
            for (;;) {
                (void)new_store.save();
            }
        }
        ::close(ready[1]);
        char go = 0;
        ASSERT_EQ(::read(ready[0], &go, 1), 1);
        ::close(ready[0]);
        // Spread the kill over the first save.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(150 * attempt);
        // Spins instead of sleeping, since a sleep can overshoot by more than the steps between
        // attempts. The delays run from 0 to 11 * 150 = 1650 microseconds.
        while (std::chrono::steady_clock::now() < until) {
        }
        ::kill(child, SIGKILL);
        // Waiting for the child to end comes before the read, so nothing can still change the
        // file, and no zombie process is left.
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string now = read(path);
        // Only a complete old or complete new file passes. A missing, empty or half-written file
        // equals neither.
        ASSERT_TRUE(now == old_bytes || now == new_bytes) << "attempt " << attempt << ": " << now.size() << " bytes";
        killed_before_rename += now == old_bytes;
        // Without this, a later attempt would start from the new bytes, and a kill before the
        // rename could no longer be told from one after it.
        ASSERT_TRUE(old_store.save().has_value());  // back to the old file for the next attempt
    }
    // If each kill came after a finished save, the loop would have shown nothing about interrupted
    // ones, so at least one must find the old file still in place.
    EXPECT_GT(killed_before_rename, 0) << "at least one kill landed before the rename";
}

}  // namespace
