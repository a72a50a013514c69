/*
 * Creates folder chains and classifies paths on a real file system, comparing error texts and
 * codes with those of the system. The tests share a fixture that builds a small tree in a
 * temporary folder and removes it afterwards.
 */
#include "platform/folder.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh root with a plain file, an empty folder and a symbolic link to that
// folder, so a path can meet an obstacle, an existing step or a link.
class CreateFolders : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "folder-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        std::ofstream(root_ / "file") << "x";
        fs::create_directory(root_ / "existing");
        fs::create_directory_symlink(root_ / "existing", root_ / "link-to-folder");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
};

TEST_F(CreateFolders, MakesMissingFoldersAndAcceptsExistingOnes) {
    // The order matters: "a/b/c" creates "a/b" on its way, so the second entry asks for a folder
    // that already exists. "link-to-folder/inner" has to pass through the link, and "d/./e/" adds
    // a dot step and a trailing slash.
    for (const char* relative : {"a/b/c", "a/b", "existing", "link-to-folder/inner", "d/./e/"}) {
        SCOPED_TRACE(relative);
        const auto made = create_folders(root_ / relative);
        ASSERT_TRUE(made.has_value()) << made.error().message();
        EXPECT_TRUE(fs::is_directory(root_ / relative));
    }
}

TEST_F(CreateFolders, FailsWhereAFileIsInTheWayAndMakesNothingBelowIt) {
    struct Case {
        const char* relative;
        const char* failing;  // the step that fails
        const char* system_text;
    };
    // The file itself, and a folder asked for below it.
    const Case cases[] = {
        {"file", "file", "Not a directory"},
        {"file/below", "file", "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        const auto made = create_folders(root_ / c.relative);
        ASSERT_FALSE(made.has_value());
        // The error names the step that failed, not the path asked for: a request for "file/below"
        // reports "file".
        EXPECT_EQ(made.error().message(),
                  "I/O error while creating the folder '" + (root_ / c.failing).string() + "': " + c.system_text);
        EXPECT_TRUE(fs::is_regular_file(root_ / "file"));
    }
}

TEST_F(CreateFolders, PathKindTellsFoldersFromFilesAndNothing) {
    EXPECT_EQ(path_kind(root_ / "existing"), PathKind::Folder);
    EXPECT_EQ(path_kind(root_ / "link-to-folder"), PathKind::Folder);
    EXPECT_EQ(path_kind(root_ / "file"), PathKind::Other);
    EXPECT_EQ(path_kind(root_ / "missing"), PathKind::Missing);
    // For a path below a plain file the system reports ENOTDIR rather than ENOENT; both count as
    // Missing.
    EXPECT_EQ(path_kind(root_ / "file" / "below"), PathKind::Missing);
}

TEST_F(CreateFolders, ReportsAFolderItMayNotWriteInto) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    fs::create_directory(root_ / "locked");
    // Read and execute without write: the folder can be entered and listed, but nothing can be
    // created in it.
    fs::permissions(root_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const auto made = create_folders(root_ / "locked" / "inner");
    // Restored before the assertions, since a failing ASSERT returns at once.
    fs::permissions(root_ / "locked", fs::perms::owner_all);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().os_code, EACCES);
}

}  // namespace
}  // namespace platform
