#pragma once
// A stand-in desktop opener for tests: a script in a private folder that
// writes its argument count and arguments, one a line, and publishes them
// with a rename so that the record appears whole.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace platform::testing {

class RecordingOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "opener-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        opener_ = dir_ / "xdg-open";
        const std::string part = (dir_ / "args.part").string();
        std::ofstream(opener_) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << part << "'\nmv '" << part
                               << "' '" << (dir_ / "args").string() << "'\n";
        ::chmod(opener_.c_str(), 0755);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The record, waited for up to `tries` × 10 ms (the opener runs on after
    // its start is reported); empty when none appeared.
    std::string recorded_arguments(int tries = 500) const {
        const std::filesystem::path args = dir_ / "args";
        for (int i = 0; i < tries && !std::filesystem::exists(args); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ifstream in(args, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path dir_;
    std::filesystem::path opener_;
};

}  // namespace platform::testing
