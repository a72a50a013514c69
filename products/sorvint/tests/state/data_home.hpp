/*
 * Supplies the fixture that isolates tests from the user's own files, with small helpers to read,
 * write and list files. SetUp creates the folder and sets the variable, so a derived fixture must
 * call it before building anything that looks up the data folder, and must destroy that object
 * before TearDown deletes the folder. The environment belongs to the whole process, so two such
 * tests must not run at once in one process.
 */
#pragma once
// A private data home for one test: SORVINT_DATA_HOME points at a new
// temporary folder for the test's length, then the old value comes back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace sorvint::testing {

namespace fs = std::filesystem;

class DataHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The text is copied at once, because the later setenv may invalidate the pointer from
        // getenv.
        if (const char* old = std::getenv("SORVINT_DATA_HOME")) saved_ = old;
        std::string pattern = (fs::temp_directory_path() / "sorvint-home-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
        // string and is read only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        // These are paths only; the folders appear when something is written there.
        data_ = home_ / "Quelor Software" / "Sorvint";
        bank_ = data_ / "presets";
        ::setenv("SORVINT_DATA_HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("SORVINT_DATA_HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("SORVINT_DATA_HOME");
        }
        fs::remove_all(home_);
    }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void write(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // The names in `folder`, sorted.
    static std::vector<std::string> names_in(const fs::path& folder) {
        std::vector<std::string> names;
        // A folder that was never created counts as empty; directory_iterator would throw on it.
        if (!fs::exists(folder)) return names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path home_;
    fs::path data_;
    fs::path bank_;

private:
    std::optional<std::string> saved_;
};

}  // namespace sorvint::testing
