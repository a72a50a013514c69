// Arbitrary bytes as a project file on disk, opened the way the editor opens
// one: the bundle read from the file, its analyses checked against the
// manifest and the assets, the project validated. Each input gets a private
// folder of its own (mkdtemp, mode 0700), removed afterwards. A refusal must
// have a text; a project that opens must save as a new file that opens again
// to the same revision, recovery block, project and analyses.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "engine/project/project_file.hpp"

namespace {

namespace fs = std::filesystem;

// A folder that only this user can enter, gone with the object.
class PrivateFolder {
public:
    PrivateFolder() {
        std::string pattern = (fs::temp_directory_path() / "project-open-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~PrivateFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

bool same_analyses(const engine::ProjectState& a, const engine::ProjectState& b) {
    if (a.analyses.size() != b.analyses.size()) return false;
    for (auto x = a.analyses.begin(), y = b.analyses.begin(); x != a.analyses.end(); ++x, ++y) {
        if (x->first != y->first || !(*x->second == *y->second)) return false;
    }
    return true;
}

// Saves what opened as a new file and opens that.
void check_saves_again(const engine::OpenedProject& opened, const fs::path& folder) {
    engine::SaveRequest request;
    request.destination = folder / "again.melvane";
    request.save_as = true;
    request.recovery = opened.recovery;
    const auto saved = engine::save_project_file(opened.state, opened.file.revision, request);
    if (!saved) {
        if (saved.error().message().empty()) std::abort();
        return;
    }
    const auto again = engine::open_project_file(saved->path);
    if (!again) std::abort();
    if (again->file.revision != opened.file.revision || again->recovery != opened.recovery ||
        !(*again->state.project == *opened.state.project) || !same_analyses(again->state, opened.state)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const PrivateFolder folder;
    const fs::path file = folder.path() / "fuzz.melvane";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) std::abort();
    }
    const auto opened = engine::open_project_file(file);
    if (!opened) {
        if (opened.error().message().empty()) std::abort();
        return 0;
    }
    check_saves_again(*opened, folder.path());
    return 0;
}
