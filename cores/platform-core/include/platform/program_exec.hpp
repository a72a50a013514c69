#pragma once
// Running a program from an open file, so that the bytes that were checked
// through the descriptor are the bytes that run.

#include <expected>
#include <filesystem>

#include "platform/io_error.hpp"
#include "platform/process.hpp"
#include "platform/regular_file.hpp"

namespace platform {

// [any-thread] Replaces this process with the program held open by `file`
// (execveat on the descriptor with AT_EMPTY_PATH): `argv0` as its only
// argument, this process's environment. Returns only on failure: Os "running
// '<argv0>'" (EACCES without execute permission, ENOEXEC ...).
[[nodiscard]] IoError execute_open_file(const RegularFile& file, const OsString& argv0);

// [any-thread] Makes the regular file at `path` readable, writable and
// executable by its owner only (mode 0700); a symbolic link is refused, not
// followed. Errors: Os "changing the mode of '<path>'".
[[nodiscard]] std::expected<void, IoError> make_owner_executable(const std::filesystem::path& path);

}  // namespace platform
