/*
 * Exercises entry lookup, path canonicalisation, exclusive creation, renaming, removal and folder
 * sync against real files. Each fixture test works in a fresh temporary folder that TearDown
 * removes with its contents. The tests check both the reported error and the state left on disk,
 * so a refused operation must also leave the files involved as they were. The last test stands
 * apart and draws from the random source without the fixture.
 */
#include "platform/atomic_file.hpp"
#include "platform/regular_file.hpp"
#include "platform/system_random.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Returns a view, not a copy, so the text must outlive the span; the callers pass string literals.
std::span<const std::byte> bytes_of(std::string_view text) { return std::as_bytes(std::span(text)); }

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a mutable
        // string, and afterwards it holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "atomic-file-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before the path is returned. An existing file of that name is truncated.
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
};

TEST_F(AtomicFileTest, LooksEntriesUpWithAndWithoutFollowingLinks) {
    const fs::path file = write("take.wav", "RIFF");
    const fs::path locked = write("locked.wav", "RIFF");
    // Replaces the whole permission set, giving mode 0444, so no write bit remains for owner,
    // group or others.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(dir_ / "folder");
    fs::create_symlink(dir_ / "folder", dir_ / "folder-link");
    fs::create_symlink(locked, dir_ / "locked-link");

    struct Case {
        const char* name;
        fs::path path;
        FollowLinks follow;
        bool exists, is_directory, is_symlink, is_regular, read_only;
    };
    // The flags describe the entry that the lookup stops at. The same link to locked.wav is thus a
    // symlink that is not read-only when not followed, and a read-only regular file when followed.
    const Case cases[] = {
        {"absent", dir_ / "absent.wav", FollowLinks::No, false, false, false, false, false},
        {"writable file", file, FollowLinks::No, true, false, false, true, false},
        // Without write bits the file counts as read-only also for root.
        {"read-only file", locked, FollowLinks::No, true, false, false, true, true},
        {"folder", dir_ / "folder", FollowLinks::Yes, true, true, false, false, false},
        {"link to a folder, not followed", dir_ / "folder-link", FollowLinks::No, true, false, true, false, false},
        {"link to a folder, followed", dir_ / "folder-link", FollowLinks::Yes, true, true, false, false, false},
        {"link to a read-only file, not followed", dir_ / "locked-link", FollowLinks::No, true, false, true, false,
         false},
        {"link to a read-only file, followed", dir_ / "locked-link", FollowLinks::Yes, true, false, false, true, true},
        {"character device", "/dev/null", FollowLinks::No, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result has two layers: the outer one fails on a lookup error, the inner one is empty
        // when nothing has that name. Absence is therefore a successful lookup, and the flags may
        // be read only once the inner layer holds a value.
        const auto entry = look_up_entry(c.path, c.follow);
        ASSERT_TRUE(entry.has_value()) << entry.error().message();
        ASSERT_EQ(entry->has_value(), c.exists);
        if (!c.exists) continue;
        EXPECT_EQ((*entry)->is_directory, c.is_directory);
        EXPECT_EQ((*entry)->is_symlink, c.is_symlink);
        EXPECT_EQ((*entry)->is_regular, c.is_regular);
        EXPECT_EQ((*entry)->read_only, c.read_only);
    }
}

TEST_F(AtomicFileTest, EntryIdentityMatchesTheOpenFileAndTellsFilesApart) {
    const fs::path first = write("first.wav", "RIFF");
    const fs::path second = write("second.wav", "RIFF");
    fs::create_hard_link(first, dir_ / "first-again.wav");
    const auto opened = RegularFile::open(first.string());
    ASSERT_TRUE(opened.has_value());
    // Device and inode are compared as a pair because inode numbers are unique only within one
    // file system. EXPECT is used since a fatal assertion needs a function returning void, and
    // this lambda returns a value.
    const auto identity = [](const fs::path& path) {
        const auto entry = look_up_entry(path, FollowLinks::No);
        EXPECT_TRUE(entry.has_value() && entry->has_value());
        return std::pair((*entry)->device, (*entry)->inode);
    };
    EXPECT_EQ(identity(first), std::pair(opened->device(), opened->inode()));
    // A hard link is a second name for the same inode, so it must compare equal, while second.wav
    // has the same content and must not.
    EXPECT_EQ(identity(dir_ / "first-again.wav"), identity(first));
    EXPECT_NE(identity(second), identity(first));
}

TEST_F(AtomicFileTest, LookupThroughAFileIsAnErrorNotAbsence) {
    const fs::path file = write("take.wav", "RIFF");
    // take.wav is a regular file used as a folder, which gives ENOTDIR. Treating it like a missing
    // name would hide a broken path from the caller.
    const auto entry = look_up_entry(file / "inner.wav", FollowLinks::No);
    ASSERT_FALSE(entry.has_value());
    EXPECT_EQ(entry.error().os_code, ENOTDIR);
}

TEST_F(AtomicFileTest, CanonicalPathResolvesDotsAndLinks) {
    fs::create_directory(dir_ / "folder");
    fs::create_symlink(dir_ / "folder", dir_ / "link");
    // The temporary folder may itself lie behind a link, so the expected path is built from its
    // canonical form and not from dir_.
    const auto real = canonical_path(dir_);
    ASSERT_TRUE(real.has_value());
    // The link is resolved before the dots: link leads to folder, its parent is the test folder,
    // and from there folder and the final dot end at folder again.
    const auto resolved = canonical_path(dir_ / "link" / ".." / "folder" / ".");
    ASSERT_TRUE(resolved.has_value()) << resolved.error().message();
    EXPECT_EQ(*resolved, *real / "folder");

    const auto missing = canonical_path(dir_ / "absent");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().os_code, ENOENT);
}

TEST_F(AtomicFileTest, CreationIsExclusiveAndWritesLandAtTheirOffsets) {
    const fs::path path = dir_ / "out.part";
    auto file = ExclusiveFile::create(path);
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->write_at(0, bytes_of("RIFF....WAVE")).has_value());
    // The second write covers bytes 4 to 7, replacing the four dots and leaving RIFF and WAVE on
    // either side untouched.
    ASSERT_TRUE(file->write_at(4, bytes_of("1234")).has_value());
    ASSERT_TRUE(file->sync().has_value());
    EXPECT_EQ(read(path), "RIFF1234WAVE");

    const auto again = ExclusiveFile::create(path);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().kind, ExclusiveFile::CreateError::Kind::NameTaken);

    // A dangling link still occupies its name. Creation must refuse it and not follow it, or a
    // file would appear at the link's target.
    fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
    const auto through_link = ExclusiveFile::create(dir_ / "dangling");
    ASSERT_FALSE(through_link.has_value());
    EXPECT_EQ(through_link.error().kind, ExclusiveFile::CreateError::Kind::NameTaken);
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));

    // A missing parent folder is reported as Io with the system's code, so a caller that picks
    // another name on NameTaken does not keep retrying here.
    const auto no_folder = ExclusiveFile::create(dir_ / "absent" / "out.part");
    ASSERT_FALSE(no_folder.has_value());
    EXPECT_EQ(no_folder.error().kind, ExclusiveFile::CreateError::Kind::Io);
    EXPECT_EQ(no_folder.error().io.os_code, ENOENT);

    file->close();
    EXPECT_FALSE(file->write_at(0, bytes_of("x")).has_value());
    EXPECT_EQ(read(path), "RIFF1234WAVE");
}

TEST_F(AtomicFileTest, RenameReplacesOnlyWhenAsked) {
    using Move = std::expected<void, IoError> (*)(const fs::path&, const fs::path&);
    // Both ways of moving without replacing must behave alike, so they run through the same
    // checks. The lambdas capture nothing, which lets them convert to the plain function pointer
    // type.
    struct Case {
        const char* name;
        Move move_no_replace;
    };
    const Case cases[] = {
        {"atomic rename", [](const fs::path& a, const fs::path& b) { return rename_file(a, b, ReplaceExisting::No); }},
        {"link fallback", [](const fs::path& a, const fs::path& b) { return detail::link_then_unlink(a, b); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path part = write("new.part", "new");
        const fs::path old = write("old.wav", "old");

        // A refusal must leave both files in place: the target keeps its old bytes and the source
        // is still there for another attempt.
        const auto refused = c.move_no_replace(part, old);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().os_code, EEXIST);
        EXPECT_EQ(read(old), "old");
        EXPECT_EQ(read(part), "new");

        ASSERT_TRUE(c.move_no_replace(part, dir_ / "fresh.wav").has_value());
        EXPECT_EQ(read(dir_ / "fresh.wav"), "new");
        EXPECT_FALSE(fs::exists(part));
        // Frees the name for the next case, which moves to fresh.wav again and would otherwise be
        // refused.
        fs::remove(dir_ / "fresh.wav");
    }

    // The loop consumed new.part but left old.wav holding "old", so reading "new" afterwards
    // proves the replacement.
    const fs::path part = write("new.part", "new");
    ASSERT_TRUE(rename_file(part, dir_ / "old.wav", ReplaceExisting::Yes).has_value());
    EXPECT_EQ(read(dir_ / "old.wav"), "new");
    EXPECT_FALSE(fs::exists(part));
    EXPECT_TRUE(sync_directory(dir_).has_value());
}

TEST_F(AtomicFileTest, RemoveAndFolderSyncReportMissingPaths) {
    const fs::path file = write("x.part", "x");
    ASSERT_TRUE(remove_file(file).has_value());
    EXPECT_FALSE(fs::exists(file));
    const auto again = remove_file(file);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().os_code, ENOENT);
    EXPECT_FALSE(sync_directory(dir_ / "absent").has_value());
}

TEST(SystemRandomTest, DrawsDiffer) {
    // Two equal 64-bit draws from a working source have probability 2^-64.
    EXPECT_NE(system_random_u64(), system_random_u64());
}

}  // namespace
}  // namespace platform
