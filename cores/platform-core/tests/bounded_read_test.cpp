/*
 * Checks that a capped file read returns whole regular files within the cap and refuses everything
 * else tried here with a distinct error. The fixture supplies a five-byte file in a fresh folder,
 * and the caps are chosen around that size. Refusals are compared by kind, system code and the
 * path named in the message.
 */
#include "platform/bounded_read.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

namespace platform {
namespace {

class BoundedRead : public ::testing::Test {
protected:
    void SetUp() override {
        // TempDir() ends with a separator, so the name can be appended directly; mkdtemp then
        // fills in the X characters in place.
        std::string pattern = ::testing::TempDir() + "bounded-read-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::ofstream(dir_ / "five.bin", std::ios::binary) << "12345";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
};

TEST_F(BoundedRead, ReadsWholeRegularFileUpToTheCap) {
    // The cap is inclusive: five bytes pass with a cap of 5, while the next test shows a cap of 4
    // being refused.
    const struct {
        const char* name;
        std::uint64_t cap;
    } cases[] = {{"exact cap", 5}, {"unbounded", kUnboundedRead}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = read_bounded_file(dir_ / "five.bin", c.cap);
        ASSERT_TRUE(bytes.has_value()) << bytes.error().io.message();
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "12345");
    }
}

TEST_F(BoundedRead, RefusesWhatIsNotASmallRegularFile) {
    std::filesystem::create_symlink(dir_ / "five.bin", dir_ / "link.bin");
    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    std::filesystem::create_directory(dir_ / "folder");

    using K = BoundedReadError::Kind;
    // An os_code of 0 marks refusals decided by the reader's own rules, while Io cases carry the
    // system's code. The link points to a readable five-byte file, so its refusal is due to the
    // link itself.
    const struct {
        const char* name;
        std::filesystem::path path;
        std::uint64_t cap;
        K kind;
        int os_code;
    } cases[] = {
        {"one byte over the cap", dir_ / "five.bin", 4, K::TooLarge, 0},
        {"missing", dir_ / "absent.bin", kUnboundedRead, K::Io, ENOENT},
        {"symbolic link", dir_ / "link.bin", kUnboundedRead, K::Io, ELOOP},
        // A FIFO without a writer would block a plain open; here it is refused at once.
        {"fifo", dir_ / "pipe", kUnboundedRead, K::NotRegularFile, 0},
        {"directory", dir_ / "folder", kUnboundedRead, K::NotRegularFile, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = read_bounded_file(c.path, c.cap);
        ASSERT_FALSE(bytes.has_value());
        EXPECT_EQ(bytes.error().kind, c.kind);
        EXPECT_EQ(bytes.error().io.os_code, c.os_code);
        // The message must name the path for each kind of refusal, including those without a
        // system code.
        EXPECT_NE(bytes.error().io.message().find(c.path.string()), std::string::npos) << bytes.error().io.message();
    }
}

}  // namespace
}  // namespace platform
