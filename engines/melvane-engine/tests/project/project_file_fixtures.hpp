#pragma once
// Project files in a temporary folder: the session fixture's project with
// both takes analysed, shell tools to look at what was written, and folder
// listings for "left as it was" checks. Test code only.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/project/project_file.hpp"
#include "session/session_fixtures.hpp"

namespace engine::testing {

namespace fs = std::filesystem;

// Standard output of a shell command and its exit status.
struct Captured {
    std::string out;
    int status = -1;
};

Captured run_shell(const std::string& command);

bool have_tool(const std::string& name);

std::string quoted(const fs::path& path);

std::string sha256sum(const fs::path& path);

std::string read_text(const fs::path& path);

void write_text(const fs::path& path, const std::string& text);

class ProjectFolder {
public:
    ProjectFolder() {
        std::string pattern = (fs::temp_directory_path() / "project-file-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        path_ = fs::canonical(pattern);
    }
    ~ProjectFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ProjectFolder(const ProjectFolder&) = delete;
    ProjectFolder& operator=(const ProjectFolder&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

    // Name, size and content of every entry but the save lock files.
    std::vector<std::pair<std::string, std::string>> listing() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& entry : fs::directory_iterator(path_)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".melvane-") && name.ends_with(".lock")) continue;
            std::error_code ec;
            const bool file = entry.is_regular_file(ec) && !entry.is_symlink(ec);
            out.emplace_back(name, file ? read_text(entry.path()) : std::string("<not a file>"));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    fs::path path_;
};

// The session project with both takes analysed.
ProjectState two_analysis_state();

SaveRequest save_to(fs::path destination, bool save_as = false);

}  // namespace engine::testing
