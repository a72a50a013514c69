#pragma once
// The recently used files, most recent first.

#include <cstddef>
#include <filesystem>
#include <vector>

namespace app {

inline constexpr std::size_t kMaxRecentPaths = 8;

using RecentPaths = std::vector<std::filesystem::path>;

// Puts a copy of `path` first, drops every other entry naming the same path
// (compared component by component; a trailing separator does not count)
// and keeps the first kMaxRecentPaths entries.
void push_recent_path(RecentPaths& paths, const std::filesystem::path& path);

}  // namespace app
