#pragma once
// posix_spawn shared by the child process types.

#include <spawn.h>
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <span>

#include "platform/process.hpp"

namespace platform::detail {

// Starts the absolute `program` with `program` as argv[0] then `arguments`,
// this process's environment, no signal blocked and SIGPIPE at its default,
// applying `actions` (may be null). The child's pid, or the errno.
std::expected<pid_t, int> spawn_program(const std::filesystem::path& program, std::span<const OsString> arguments,
                                        const posix_spawn_file_actions_t* actions);

// The exit code of a waitpid status, 128 + the signal number for a child a
// signal ended; none for a status of neither kind.
std::optional<int> exit_code_of(int status);

}  // namespace platform::detail
