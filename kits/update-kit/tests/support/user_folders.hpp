/*
 * Swaps both variables for as long as one object lives and adds two helpers that read and write
 * whole files. The constructor saves the old values before it overwrites them, and the destructor
 * puts them back before it deletes the folder tree. The environment belongs to the whole process,
 * so the object has to exist before the code under test looks up its folders, and overlapping
 * lifetimes have to end in reverse order.
 */
#pragma once
// Gives the test its own user folders: $XDG_CONFIG_HOME and $XDG_DATA_HOME
// point into a fresh temporary folder for the test's length, then the old
// values come back and the folder is removed.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace update::testing {

class UserFolders {
public:
    UserFolders() {
        std::string pattern = (std::filesystem::temp_directory_path() / "update-kit-XXXXXX").string();
        // mkdtemp replaces the six X characters in the buffer itself, so pattern is the real
        // folder name only after the call.
        root_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        save("XDG_CONFIG_HOME", config_);
        save("XDG_DATA_HOME", data_);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    }
    ~UserFolders() {
        restore("XDG_CONFIG_HOME", config_);
        restore("XDG_DATA_HOME", data_);
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    UserFolders(const UserFolders&) = delete;
    UserFolders& operator=(const UserFolders&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path prefs_folder(const std::string& product) const {
        return root_ / "config" / "quelor-software" / product;
    }
    std::filesystem::path cache_folder(const std::string& product) const {
        return root_ / "data" / "quelor-software" / product / "updates";
    }

private:
    static void save(const char* name, std::optional<std::string>& out) {
        // An unset variable leaves out empty, which is not the same as an empty value: restore
        // then unsets it.
        if (const char* v = ::getenv(name)) out = v;
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

    std::filesystem::path root_;
    std::optional<std::string> config_;
    std::optional<std::string> data_;
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
    // ofstream creates no folders, so the parents have to exist first.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace update::testing
