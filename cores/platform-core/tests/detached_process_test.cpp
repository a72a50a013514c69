/*
 * Exercises three helpers against the real system: composing an environment from the process's own
 * plus overrides, starting a helper program, and restricting a file to its owner. The start tests
 * cover only refusals and compare the whole error text, path and system wording included. The
 * permission test works in a temporary folder of its own.
 */
#include "platform/detached_process.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/program_exec.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(EnvironmentWith, ReplacesNamedEntriesAndKeepsTheRest) {
    ::setenv("DETACHED_TEST_KEEP", "kept", 1);
    ::setenv("DETACHED_TEST_SWAP", "old", 1);
    const std::vector<OsString> overrides{"DETACHED_TEST_SWAP=new=value", "DETACHED_TEST_ADD="};
    const auto env = environment_with(overrides);
    // Counts by prefix, so a duplicated entry shows as 2 and a lost one as 0.
    const auto count = [&](const std::string& prefix) {
        return std::count_if(env.begin(), env.end(), [&](const OsString& e) { return e.starts_with(prefix); });
    };
    EXPECT_EQ(count("DETACHED_TEST_KEEP=kept"), 1);
    // A single entry under this name shows the old value was replaced, not joined by a second
    // entry. The value itself holds an '=', so only the first one ends the name.
    EXPECT_EQ(count("DETACHED_TEST_SWAP="), 1);
    EXPECT_EQ(count("DETACHED_TEST_SWAP=new=value"), 1);
    EXPECT_EQ(count("DETACHED_TEST_ADD="), 1);
    EXPECT_EQ(count("DETACHED_TEST_KEEPX"), 0);
}

TEST(DetachedHelper, ARelativeProgramIsRefused) {
    const auto started = start_detached_helper("relative/program", {});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message(), "I/O error while starting 'relative/program': Invalid argument");
}

TEST(DetachedHelper, AMissingProgramGivesTheSystemsText) {
    const auto started = start_detached_helper("/nonexistent/helper", {});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message(), "I/O error while starting '/nonexistent/helper': No such file or directory");
}

TEST(OwnerExecutable, SetsMode0700AndRefusesLinks) {
    // mkdtemp overwrites the six X in place, so the pattern must be a writable string and is read
    // as a path only afterwards.
    std::string pattern = (fs::temp_directory_path() / "owner-exec-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const fs::path file = dir / "installer";
    { std::ofstream(file) << "x"; }
    // Starts at 0640: reaching 0700 takes both adding the owner's execute bit and dropping the
    // group's read bit.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(make_owner_executable(file));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_all);
    fs::create_symlink(file, dir / "link");
    // The link's target was accepted just above, so this refusal is about the link itself.
    EXPECT_FALSE(make_owner_executable(dir / "link"));
    fs::create_directory(dir / "folder");
    EXPECT_FALSE(make_owner_executable(dir / "folder"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace platform
