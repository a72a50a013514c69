#pragma once
// What counts as a bundle candidate, and the walk that collects them below a
// search root.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vst3host {

// Folders below a root that are still listed: a bundle is found when at most
// this many ordinary folders lie between the root and it.
inline constexpr std::uint32_t kMaxBundleDepth = 4;

// [any-thread] A directory (links followed) whose extension is "vst3", ASCII
// case ignored.
bool is_bundle_directory(const std::filesystem::path& path);

// [any-thread] A file (links followed) whose extension is "vst3" or "so",
// ASCII case ignored.
bool is_module_file(const std::filesystem::path& path);

// [any-thread] Appends the candidates at and below `path` to `out`: `path`
// itself when it is one; else, for a directory at `depth` <= kMaxBundleDepth,
// in listing order, every bundle directory in it (not walked into), every
// other directory walked at depth + 1, and module files only at depth 0.
// Unreadable paths, folders and entries add nothing.
void collect_bundle_candidates(const std::filesystem::path& path, std::uint32_t depth,
                               std::vector<std::filesystem::path>& out);

}  // namespace vst3host
