/*
 * Checks a file handle that opens regular files only and reads them at given offsets. Each test
 * builds its files in a fresh temporary folder that the fixture removes afterwards. The tests tell
 * two kinds of refusal apart, a path that is there but is no regular file and a call that failed,
 * and then compare the size fixed at opening with reads of a file that has grown since.
 */
#include "platform/regular_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "regular-file-XXXXXX").string();
        // mkdtemp replaces the X's inside the string itself, so the folder's real name is known
        // only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    fs::path dir_;
};

TEST_F(RegularFileTest, RefusesEverythingButRegularFiles) {
    const std::string target = write("take.wav", "RIFF");
    fs::create_symlink(target, dir_ / "link.wav");
    fs::create_directory(dir_ / "folder.wav");
    // A plain blocking open for reading would wait here until a writer came, so an opener that
    // does not guard against this hangs the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir_ / "pipe.wav").c_str(), 0600), 0);

    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"symbolic link", (dir_ / "link.wav").string()},
        {"folder", (dir_ / "folder.wav").string()},
        {"fifo without a writer", (dir_ / "pipe.wav").string()},
        {"character device", "/dev/null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto opened = RegularFile::open(c.path);
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().kind, RegularFile::OpenError::Kind::NotRegular);
    }
}

TEST_F(RegularFileTest, MissingFileIsAnIoError) {
    const auto opened = RegularFile::open((dir_ / "absent.wav").string());
    ASSERT_FALSE(opened.has_value());
    // The kind is asserted before the errno is read, because only a failed call has one to
    // compare.
    ASSERT_EQ(opened.error().kind, RegularFile::OpenError::Kind::Io);
    EXPECT_EQ(opened.error().io.os_code, ENOENT);
    EXPECT_EQ(opened.error().io.message(),
              "I/O error while opening '" + (dir_ / "absent.wav").string() + "': No such file or directory");
}

TEST_F(RegularFileTest, ReadsAtOffsetsAndKeepsTheSizeOfOpening) {
    const std::string path = write("data.bin", "0123456789");
    auto opened = RegularFile::open(path);
    ASSERT_TRUE(opened.has_value());
    RegularFile file = std::move(*opened);
    // The file grows from 10 to 13 bytes behind the open handle. The size must stay 10, yet reads
    // follow the current content: 8 bytes asked for at offset 11 give the 2 that are left, "BC".
    std::ofstream(path, std::ios::binary | std::ios::app) << "ABC";
    EXPECT_EQ(file.size(), 10u);

    const struct {
        const char* name;
        std::uint64_t offset;
        std::size_t length;
        std::string expected;
    } cases[] = {
        {"start", 0, 4, "0123"},
        {"middle", 7, 3, "789"},
        {"short at the current end", 11, 8, "BC"},
        {"past the end", 20, 4, ""},
        {"empty buffer", 3, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::byte> buffer(c.length);
        const auto n = file.read_at(c.offset, buffer);
        ASSERT_TRUE(n.has_value());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), *n), c.expected);
    }
}

}  // namespace
}  // namespace platform
