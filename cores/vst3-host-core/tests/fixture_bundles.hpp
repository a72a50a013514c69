#pragma once
// The fixture bundles the tests' CMake builds, a temporary folder, and the
// call log of the counting fixture.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include "build_paths.hpp"
#include "test_support/temp_folder.hpp"

namespace vst3host::testing {

namespace fs = std::filesystem;

inline fs::path fixture_bundle_dir() { return build_paths::kFixtureBundleDir; }

inline fs::path fixture_bundle(std::string_view stem) { return fixture_bundle_dir() / (std::string(stem) + ".vst3"); }

inline fs::path fixture_module(std::string_view stem) {
    return fixture_bundle(stem) / "Contents" / "x86_64-linux" / (std::string(stem) + ".so");
}

using test_support::TempFolder;

inline void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Where the fixtures built with FIXTURE_CALL_LOG write their "entry <n>" and
// "exit" lines while this object lives.
class CallLog {
public:
    CallLog() : path_(folder_.path() / "calls.log") { ::setenv("FIXTURE_CALL_LOG", path_.c_str(), 1); }
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;
    ~CallLog() { ::unsetenv("FIXTURE_CALL_LOG"); }

    std::string text() const {
        std::ifstream in(path_);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    TempFolder folder_;
    fs::path path_;
};

}  // namespace vst3host::testing
