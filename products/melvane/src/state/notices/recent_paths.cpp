#include "app/state/notices/recent_paths.hpp"

#include <algorithm>

namespace app {

namespace {

// "/a/b/" and "/a/b" name one folder; std::filesystem keeps the empty last component apart.
std::filesystem::path without_trailing_separator(const std::filesystem::path& path) {
    if (!path.has_filename() && path.has_relative_path()) return path.parent_path();
    return path;
}

}  // namespace

void push_recent_path(RecentPaths& paths, const std::filesystem::path& path) {
    const std::filesystem::path key = without_trailing_separator(path);
    std::erase_if(paths, [&](const std::filesystem::path& entry) { return without_trailing_separator(entry) == key; });
    paths.insert(paths.begin(), path);
    if (paths.size() > kMaxRecentPaths) paths.resize(kMaxRecentPaths);
}

}  // namespace app
