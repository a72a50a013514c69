#pragma once
// Creating folders.

#include <cstdint>
#include <expected>
#include <filesystem>

#include "platform/io_error.hpp"

namespace platform {

// [any-thread] Creates `path` and every missing folder above it (mode 0777
// less the umask). An existing folder, or a symbolic link to one, passes.
// Errors: Io naming the first step that fails, "creating the folder
// '<prefix>'" (a file in the way gives ENOTDIR, "Not a directory").
[[nodiscard]] std::expected<void, IoError> create_folders(const std::filesystem::path& path);

// [any-thread] What stands at `path`: nothing (or nothing that can be
// looked at), a folder (or a link to one), or anything else.
enum class PathKind : std::uint8_t { Missing, Folder, Other };
PathKind path_kind(const std::filesystem::path& path);

}  // namespace platform
