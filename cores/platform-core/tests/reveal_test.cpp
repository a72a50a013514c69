#include "platform/reveal.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace platform {
namespace {

namespace fs = std::filesystem;

class RevealTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "reveal-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // A stand-in opener: writes its argument count and arguments, one a
        // line, and publishes them with a rename so the file appears whole.
        opener_ = dir_ / "opener";
        std::ofstream(opener_) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << (dir_ / "args.part").string()
                               << "'\nmv '" << (dir_ / "args.part").string() << "' '" << (dir_ / "args").string()
                               << "'\n";
        ::chmod(opener_.c_str(), 0755);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The stand-in's record, waited for: the helper returns once it has started.
    std::string recorded_arguments() const {
        const fs::path args = dir_ / "args";
        for (int i = 0; i < 500 && !fs::exists(args); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ifstream in(args, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
    fs::path opener_;
};

TEST_F(RevealTest, PassesOneArgumentWithoutAShell) {
    struct Case {
        const char* name;
        fs::path path;
        RevealMode mode;
        std::string expected;
    } const cases[] = {
        {"open: the path itself", "/data/my take; rm -rf ~/vocal take.wav", RevealMode::Open,
         "1\n/data/my take; rm -rf ~/vocal take.wav\n"},
        {"select: the parent folder", "/data/my takes/vocal take.wav", RevealMode::Select, "1\n/data/my takes\n"},
        {"select of a folder with a trailing slash", "/data/my takes/", RevealMode::Select, "1\n/data\n"},
        {"select of a bare name", "take.wav", RevealMode::Select, "1\n.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir_ / "args");
        const auto revealed = detail::reveal_in_file_manager_with(opener_, c.path, c.mode);
        ASSERT_TRUE(revealed.has_value()) << revealed.error().message();
        EXPECT_EQ(recorded_arguments(), c.expected);
    }
}

TEST_F(RevealTest, AMissingOpenerGivesItsStartError) {
    const fs::path missing = dir_ / "no-such-opener";
    const auto revealed = detail::reveal_in_file_manager_with(missing, "/data/take.wav", RevealMode::Select);
    ASSERT_FALSE(revealed.has_value());
    EXPECT_EQ(revealed.error().os_code, ENOENT);
    EXPECT_EQ(revealed.error().message(),
              "I/O error while starting '" + missing.string() + "': No such file or directory");
}

}  // namespace
}  // namespace platform
