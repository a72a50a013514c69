/*
 * Checks the making of a work folder that only its user can enter. With a runtime folder given,
 * the name is fixed and the folder is reused; without one, each call makes a new folder with a
 * suffix. The fixture's temporary folder plays the runtime folder, and modes are read back from
 * the file system.
 */
#include "platform/work_folder.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

class WorkFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "work-folder-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    // lstat does not follow links, so a link in the folder's place would show its own mode and not
    // its target's.
    static mode_t mode_of(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0);
        return info.st_mode & 0777;
    }

    fs::path root_;
};

TEST_F(WorkFolder, IsMadePrivateInTheRuntimeFolderAndKeptThere) {
    const auto made = detail::private_work_folder_in(root_, "quelor-melvane");
    ASSERT_TRUE(made) << made.error().message();
    EXPECT_EQ(*made, root_ / "quelor-melvane");
    EXPECT_EQ(mode_of(*made), 0700u);
    // The second call finds the folder already there and must accept it, as its mode is still
    // 0700.
    const auto again = detail::private_work_folder_in(root_, "quelor-melvane");
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(*again, *made);
}

TEST_F(WorkFolder, RefusesWhatOthersCouldEnterOrALink) {
    fs::create_directory(root_ / "open");
    ::chmod((root_ / "open").c_str(), 0755);
    // The target has the right mode itself, so being reached through a link is the only ground for
    // refusing "link".
    fs::create_directory(root_ / "target");
    ::chmod((root_ / "target").c_str(), 0700);
    fs::create_directory_symlink(root_ / "target", root_ / "link");
    for (const char* name : {"open", "link"}) {
        SCOPED_TRACE(name);
        const auto refused = detail::private_work_folder_in(root_, name);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(),
                  "the work folder '" + (root_ / name).string() + "' is not private to this user");
    }
}

TEST_F(WorkFolder, WithoutARuntimeFolderEachCallMakesAFreshPrivateOne) {
    const auto first = detail::private_work_folder_in(std::nullopt, "quelor-melvane");
    const auto second = detail::private_work_folder_in(std::nullopt, "quelor-melvane");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(first->filename().string().starts_with("quelor-melvane-"));
    EXPECT_EQ(mode_of(*first), 0700u);
    // These two lie outside root_, so TearDown would leave them behind.
    fs::remove(*first);
    fs::remove(*second);
}

}  // namespace
}  // namespace platform
