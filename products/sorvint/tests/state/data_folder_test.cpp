/*
 * Checks how data files get their place and how they are written: the temporary name used while
 * writing, the rule that picks the base folder, the atomic write itself and the wording of its
 * failures. The name and folder rules are tested as pure functions with fixed inputs. The write
 * tests run on real files in the private home of DataHomeTest, and the failure causes are built
 * from errno values, so that no full or read-only disk is needed.
 */
#include "sorvint/state/data_folder.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <string>

#include "state/data_home.hpp"

namespace sorvint {
namespace {

using testing::DataHomeTest;
namespace fs = std::filesystem;

// The last extension alone gives way to the number and the new ending: Lead.zqpreset.json keeps
// .zqpreset. A leading dot starts a name and not an extension, so .bank stays whole. The number is
// padded to sixteen hex digits, which turns 0xff into 00000000000000ff.
TEST(TemporaryFileName, ReplacesTheExtensionAroundARandomMiddle) {
    struct Case {
        const char* file;
        const char* expected;
    } const cases[] = {
        {"settings.json", "settings.00000000000000ff.writing"},
        {"Lead.zqpreset.json", "Lead.zqpreset.00000000000000ff.writing"},
        {"noextension", "noextension.00000000000000ff.writing"},
        {".bank", ".bank.00000000000000ff.writing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(detail::temporary_file_name(c.file, 0xff), c.expected);
    }
    // A value that uses all 64 bits fills the sixteen digits with no padding and loses none of
    // them.
    EXPECT_EQ(detail::temporary_file_name("a.json", 0x0123456789abcdefull), "a.0123456789abcdef.writing");
}

// A data home counts when it is absolute; a relative or empty one is passed over for the roaming
// folder. The tail is appended to whichever base wins, and with neither base the result is nullopt
// rather than a relative path.
TEST(DataDirRule, AnAbsoluteDataHomeMovesTheBaseOnly) {
    const fs::path roaming = "/home/u/.config";
    const fs::path tail = fs::path("Quelor Software") / "Sorvint";
    struct Case {
        const char* name;
        std::optional<std::string> data_home;
        std::optional<fs::path> roaming;
        std::optional<fs::path> expected;
    } const cases[] = {
        {"absolute data home", "/srv/voices", roaming, fs::path("/srv/voices") / tail},
        {"absolute data home without roaming", "/srv/voices", std::nullopt, fs::path("/srv/voices") / tail},
        {"relative data home", "voices", roaming, roaming / tail},
        {"empty data home", "", roaming, roaming / tail},
        {"unset", std::nullopt, roaming, roaming / tail},
        {"no base at all", "voices", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::data_dir_of(c.data_home, c.roaming), c.expected);
    }
}

class AtomicWriteTest : public DataHomeTest {};

TEST_F(AtomicWriteTest, CreatesFoldersAndReplacesTheFileWhole) {
    const fs::path target = home_ / "a" / "b" / "voice.zqpreset.json";
    // The first text is longer than the second on purpose: had the file been overwritten in place
    // without truncation, the end of the first would still follow "second".
    ASSERT_TRUE(write_file_atomically(target, "first version, longer").has_value());
    ASSERT_TRUE(write_file_atomically(target, "second").has_value());
    EXPECT_EQ(read(target), "second");
    // The folder holds the target alone, so neither write left its temporary file behind.
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"voice.zqpreset.json"});
}

TEST_F(AtomicWriteTest, APlantedLinkIsReplacedNotFollowed) {
    const fs::path victim = home_ / "victim";
    write(victim, "untouched");
    const fs::path target = home_ / "settings.json";
    fs::create_symlink(victim, target);
    ASSERT_TRUE(write_file_atomically(target, "new").has_value());
    // Writing through the link would have changed the victim. The link itself is replaced by a
    // regular file, which is why the target is no longer a symlink afterwards.
    EXPECT_EQ(read(victim), "untouched");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(read(target), "new");
}

TEST_F(AtomicWriteTest, EnsureFolderNamesTheFolderItCouldNotCreate) {
    EXPECT_TRUE(ensure_folder(home_ / "x" / "y").has_value());
    EXPECT_TRUE(ensure_folder(home_ / "x" / "y").has_value());  // exists: success
    write(home_ / "file", "in the way");
    // The parent is a regular file, so no folder can be made below it. The message names both the
    // folder that was asked for and the path that blocks it.
    const auto made = ensure_folder(home_ / "file" / "sub");
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().message(), "could not create `" + (home_ / "file" / "sub").string() + "`: “" +
                                          (home_ / "file").string() + "” is a file, not a folder");
}

TEST_F(AtomicWriteTest, TheCauseOfAFailureNamesWhatTheUserCanMend) {
    write(home_ / "file", "in the way");
    ensure_folder(home_ / "folder").value();
    struct Case {
        const char* name;
        fs::path target;
        int code;
        std::string expected;
    };
    // The first two causes depend on what exists on disk as well as on the code. For EACCES the
    // target is folder/presets/x.json, but presets does not exist, so the message names folder,
    // the nearest one that does. A code without wording of its own falls back to strerror.
    const Case cases[] = {
        {"a file in the path", home_ / "file" / "presets", ENOTDIR,
         "“" + (home_ / "file").string() + "” is a file, not a folder"},
        {"a folder it may not write in", home_ / "folder" / "presets" / "x.json", EACCES,
         "no permission to write in “" + (home_ / "folder").string() + "”"},
        {"a full disk", home_ / "folder" / "x.json", ENOSPC, "the disk is full"},
        {"a read-only disk", home_ / "folder" / "x.json", EROFS, "the disk is read-only"},
        {"anything else keeps the system's text", home_ / "folder", EIO, std::strerror(EIO)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(io_failure_cause(c.target, platform::IoError::from_errno(c.code, "writing")), c.expected);
    }
    // An error made from a text carries no errno to interpret, so that text is passed on
    // unchanged.
    EXPECT_EQ(io_failure_cause(home_, platform::IoError::other("no free name")), "no free name");
}

}  // namespace
}  // namespace sorvint
