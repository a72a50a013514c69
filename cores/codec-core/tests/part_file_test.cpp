/*
 * Checks that an output file appears under its final name only when it is finished. A hidden part
 * file is created beside the destination, filled through its handle, and then either published by
 * move or dropped. The tests work in a real temporary folder and compare its listing and file
 * contents, so leftovers and unwanted overwrites both show. The last tests replace the random
 * names with scripted ones to force collisions.
 */
#include "codec/part_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "fixtures.hpp"
#include "writer_fixtures.hpp"

namespace codec {
namespace {

namespace fs = std::filesystem;
using test::folder_entries;
using test::read_bytes;

// This is a view and not a copy, so the text must outlive the span; the string literals passed
// here do.
std::span<const std::byte> bytes_of(std::string_view text) { return std::as_bytes(std::span(text)); }

// By default permissions() replaces the whole mode, so the write bit goes for the owner as well.
void make_read_only(const fs::path& path) {
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

class PartFileTest : public ::testing::Test {
protected:
    // Joining an empty name leaves a trailing separator, and parent_path() then yields the folder
    // itself.
    fs::path dir() const { return fs::path(temp_.file("")).parent_path(); }
    fs::path put(const std::string& name, const std::string& bytes) {
        const fs::path path = temp_.file(name);
        test::write_bytes(path.string(), {bytes.begin(), bytes.end()});
        return path;
    }
    static std::string text(const fs::path& path) {
        const auto bytes = read_bytes(path.string());
        return {bytes.begin(), bytes.end()};
    }

    test::TempDir temp_;
};

TEST_F(PartFileTest, DestinationChecks) {
    const fs::path file = put("take.wav", "old");
    const fs::path locked = put("locked.wav", "old");
    make_read_only(locked);
    fs::create_directory(dir() / "folder");
    fs::create_symlink(dir() / "folder", dir() / "folder-link");
    // The target does not exist, so a check that followed links would wrongly find this name free.
    fs::create_symlink(dir() / "nowhere", dir() / "dangling");

    struct Case {
        const char* name;
        fs::path destination;
        bool replace;
        const char* error;  // nullptr: passes
    };
    // Without replacing, anything at the name blocks it, even a broken link. With replacing, a
    // folder is refused but a link to a folder passes, so the link itself is judged and not its
    // target. A read-only file is refused although its folder is writable.
    const Case cases[] = {
        {"absent", dir() / "new.wav", false, nullptr},
        {"absent, replacing", dir() / "new.wav", true, nullptr},
        {"existing file", file, false, "entity already exists"},
        {"dangling link", dir() / "dangling", false, "entity already exists"},
        {"existing folder", dir() / "folder", false, "entity already exists"},
        {"replacing a file", file, true, nullptr},
        {"replacing a folder", dir() / "folder", true, "is a directory"},
        {"replacing a link to a folder", dir() / "folder-link", true, nullptr},
        {"replacing a read-only file", locked, true, "permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = check_output_destination(c.destination, c.replace);
        if (c.error == nullptr) {
            EXPECT_TRUE(checked.has_value()) << checked.error().message();
        } else {
            ASSERT_FALSE(checked.has_value());
            EXPECT_EQ(checked.error().message(), c.error);
        }
    }

    // A lookup that fails for another reason is passed on.
    const auto through_file = check_output_destination(file / "inner.wav", false);
    ASSERT_FALSE(through_file.has_value());
    // Using a regular file as a folder gives ENOTDIR, which must not be mistaken for an absent and
    // therefore free destination.
    EXPECT_EQ(through_file.error().os_code, ENOTDIR);
}

TEST_F(PartFileTest, PublishesThroughAHiddenPartFileBesideTheDestination) {
    const fs::path destination = dir() / "mix.wav";
    auto part = create_output_part_file(destination, false);
    ASSERT_TRUE(part.has_value()) << part.error().message();
    // The expected path goes through canonical() because the temporary folder may itself be
    // reached through a link.
    EXPECT_EQ(part->destination(), fs::canonical(dir()) / "mix.wav");
    EXPECT_EQ(part->part_path().parent_path(), fs::canonical(dir()));
    const std::string name = part->part_path().filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(\.output-[A-Za-z0-9]{6}\.part)"))) << name;
    // Before publication the folder holds the part file alone; the final name has not appeared
    // yet.
    EXPECT_EQ(folder_entries(dir()), std::set<std::string>{name});

    ASSERT_TRUE(part_file_handle(*part).write_at(0, bytes_of("RIFF")).has_value());
    ASSERT_TRUE(publish_output_file(std::move(*part)).has_value());
    EXPECT_EQ(text(destination), "RIFF");
    EXPECT_EQ(folder_entries(dir()), std::set<std::string>{"mix.wav"});
}

TEST_F(PartFileTest, ReplacingOverwritesTheDestination) {
    const fs::path destination = put("mix.wav", "old");
    auto part = create_output_part_file(destination, true);
    ASSERT_TRUE(part.has_value());
    ASSERT_TRUE(part_file_handle(*part).write_at(0, bytes_of("new")).has_value());
    ASSERT_TRUE(publish_output_file(std::move(*part)).has_value());
    EXPECT_EQ(text(destination), "new");
    // A single entry means that the part file's name is gone as well as the old content.
    EXPECT_EQ(folder_entries(dir()).size(), 1u);
}

TEST_F(PartFileTest, BareFileNameUsesTheCurrentFolder) {
    const fs::path previous = fs::current_path();
    // The current folder belongs to the whole process. It is restored before the first assertion,
    // because a failed ASSERT returns at once and would leave later tests in a deleted folder. The
    // checks after the restore also show that the paths were made absolute at creation.
    fs::current_path(dir());
    auto part = create_output_part_file("take.wav", false);
    fs::current_path(previous);
    ASSERT_TRUE(part.has_value()) << part.error().message();
    EXPECT_EQ(part->part_path().parent_path(), fs::canonical(dir()));
    EXPECT_EQ(part->destination(), fs::canonical(dir()) / "take.wav");
    EXPECT_EQ(part_file_directory("take.wav"), fs::path("."));
}

TEST_F(PartFileTest, CreationFailures) {
    const fs::path existing = put("mix.wav", "old");
    struct Case {
        const char* name;
        fs::path destination;
        bool replace;
        std::string error;
    };
    // In the third row the folder is absent, so the destination check passes and the empty file
    // name is what fails. In the fourth the name is fine, and resolving the missing parent fails
    // instead.
    const Case cases[] = {
        {"existing destination", existing, false, "entity already exists"},
        // The destination check runs first: an existing folder fails there.
        {"folder path, replacing", dir() / "", true, "is a directory"},
        {"no file name", dir() / "absent" / "", true, "invalid input parameter"},
        {"missing folder", dir() / "absent" / "mix.wav", false,
         "I/O error while resolving '" + (dir() / "absent").string() + "': No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto part = create_output_part_file(c.destination, c.replace);
        ASSERT_FALSE(part.has_value());
        EXPECT_EQ(part.error().message(), c.error);
        EXPECT_EQ(folder_entries(dir()), std::set<std::string>{"mix.wav"}) << "no part file is created";
    }
}

TEST_F(PartFileTest, DroppingAnUnpublishedFileLeavesTheFolderAsItWas) {
    put("mix.wav", "old");
    const auto before = folder_entries(dir());
    {
        // Leaving this scope without publishing destroys the object, which must delete its part
        // file. The old text survives because the write went only to the part file.
        auto part = create_output_part_file(dir() / "mix.wav", true);
        ASSERT_TRUE(part.has_value());
        ASSERT_TRUE(part_file_handle(*part).write_at(0, bytes_of("partial")).has_value());
    }
    EXPECT_EQ(folder_entries(dir()), before);
    EXPECT_EQ(text(dir() / "mix.wav"), "old");
}

TEST_F(PartFileTest, DestinationChangedDuringTheWriteFailsPublication) {
    struct Case {
        const char* name;
        bool replace;
        std::function<void(const fs::path&)> change;
        const char* error;
    };
    // Both changes come after creation has accepted the destination, so the refusal must arise at
    // publication. One row needs a name that was free to be taken, the other a replaceable file to
    // lose its write permission.
    const Case cases[] = {
        {"someone else created it", false, [](const fs::path& p) { test::write_bytes(p.string(), {'x'}); },
         "entity already exists"},
        {"it became read-only", true, make_read_only, "permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path destination = dir() / "mix.wav";
        if (c.replace) put("mix.wav", "old");
        auto part = create_output_part_file(destination, c.replace);
        ASSERT_TRUE(part.has_value());
        ASSERT_TRUE(part_file_handle(*part).write_at(0, bytes_of("new")).has_value());
        // The content that has to survive: the earlier file when replacing, otherwise the byte
        // written by the other party.
        const std::string before = c.replace ? "old" : "x";
        c.change(destination);

        const auto published = publish_output_file(std::move(*part));
        ASSERT_FALSE(published.has_value());
        EXPECT_EQ(published.error().message(), c.error);
        EXPECT_EQ(text(destination), before) << "never overwritten";
        EXPECT_EQ(folder_entries(dir()), std::set<std::string>{"mix.wav"}) << "the part file is removed";
        fs::permissions(destination, fs::perms::owner_all);
        // Clears the folder, so that the next row's listing starts from nothing.
        fs::remove(destination);
    }
}

// Names from a fixed list; counts the draws and notes when it was reseeded.
class ScriptedNames final : public detail::PartNameSource {
public:
    explicit ScriptedNames(std::vector<std::string> names) : names_(std::move(names)) {}
    std::string next_middle() override {
        ++draws;
        // The count has already been raised, so draw n returns entry n, and past the end the last
        // name repeats: with five names, draw 7 gives the fifth. The list must not be empty, or
        // the index would wrap around.
        return names_[std::min(draws, names_.size()) - 1];
    }
    // Stores the number of draws made so far, which shows when the reseeding took place and how
    // often.
    void reseed() override { reseeded_after.push_back(draws); }

    std::size_t draws = 0;
    std::vector<std::size_t> reseeded_after;

private:
    std::vector<std::string> names_;
};

TEST_F(PartFileTest, TakenNamesAreRedrawnAndTheGeneratorReseededAfterTheThird) {
    put(".output-AAAAAA.part", "");
    // The first four draws hit the existing file and the fifth is free. Reseeding is expected
    // once, after the third draw, and the fourth collision must not trigger another.
    ScriptedNames names({"AAAAAA", "AAAAAA", "AAAAAA", "AAAAAA", "BBBBBB"});
    auto part = detail::create_output_part_file(dir() / "mix.wav", false, names);
    ASSERT_TRUE(part.has_value()) << part.error().message();
    EXPECT_EQ(part->part_path().filename(), ".output-BBBBBB.part");
    EXPECT_EQ(names.draws, 5u);
    EXPECT_EQ(names.reseeded_after, std::vector<std::size_t>{3});
}

TEST_F(PartFileTest, EveryNameTakenGivesUpAfter65536Tries) {
    put(".output-AAAAAA.part", "");
    // One endlessly repeated name acts as if each possible name were taken. The search must stop
    // after 2^16 draws with an error and leave the existing file alone.
    ScriptedNames names({"AAAAAA"});
    const auto part = detail::create_output_part_file(dir() / "mix.wav", false, names);
    ASSERT_FALSE(part.has_value());
    EXPECT_EQ(part.error().message(), "too many temporary files exist");
    EXPECT_EQ(names.draws, 65536u);
    EXPECT_EQ(folder_entries(dir()), std::set<std::string>{".output-AAAAAA.part"});
}

}  // namespace
}  // namespace codec
