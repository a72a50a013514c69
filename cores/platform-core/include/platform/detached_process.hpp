#pragma once
// Helper programs that outlive the process that starts them and wait for it
// to end: an installer run after the application has quit, for example.

#include <expected>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/io_error.hpp"
#include "platform/process.hpp"

namespace platform {

// The descriptor on which a detached helper finds a handle of its starter.
inline constexpr int kStarterHandleDescriptor = 3;

// [any-thread] Starts the program at the absolute path `program` with only
// `program` as its argument vector (no shell, no PATH search) and exactly
// `environment` ("NAME=value" entries) as its environment, in a session of
// its own, with its standard streams on /dev/null and every descriptor of
// this process closed except a process handle (pidfd) of this process at
// kStarterHandleDescriptor; without pidfd support no descriptor is passed.
// The child is not waited for. Returns its process id. Errors: Os "starting
// '<program>'".
[[nodiscard]] std::expected<int, IoError> start_detached_helper(const std::filesystem::path& program,
                                                                std::span<const OsString> environment);

// [any-thread, while no thread changes the environment] This process's
// environment with each "NAME=value" of `overrides` in place of any entry of
// that name, added at the end.
std::vector<OsString> environment_with(std::span<const OsString> overrides);

// [any-thread] This process's id.
int current_process_id();

// [the helper's main thread] Blocks until the process `starter` has ended:
// on the process handle at kStarterHandleDescriptor when it is one of
// `starter` (a reused process id cannot confuse it; the descriptor is closed
// afterwards), else by polling until this process's parent is no longer
// `starter`.
void wait_for_starter_exit(int starter);

}  // namespace platform
