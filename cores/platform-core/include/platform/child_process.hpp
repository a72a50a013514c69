#pragma once
// Starting another program: an argument vector handed to the program itself,
// never a command line for a shell.

#include <expected>
#include <filesystem>
#include <span>

#include "platform/io_error.hpp"
#include "platform/process.hpp"

namespace platform {

class ChildProcess {
public:
    // [any-thread] Starts the program at the absolute path `program` (no
    // search of PATH, no shell) with `program` as its argv[0] followed by
    // `arguments`, this process's environment and standard streams. Only
    // descriptors without close-on-exec pass to it. Errors: Os "starting
    // '<program>'" when it cannot be started (ENOENT, EACCES, ENOEXEC ...).
    [[nodiscard]] static std::expected<ChildProcess, IoError> start(const std::filesystem::path& program,
                                                                    std::span<const OsString> arguments);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Leaves the child running; one never waited for is reaped only when this
    // process ends, so hand it to a thread that calls wait().
    ~ChildProcess() = default;

    // [one thread] Blocks until the child ends and reaps it: its exit code,
    // or 128 + the signal number that ended it. Calling it again fails.
    // Errors: Os "waiting for process <pid>".
    [[nodiscard]] std::expected<int, IoError> wait();

    int pid() const noexcept { return pid_; }

private:
    explicit ChildProcess(int pid) noexcept : pid_(pid) {}

    int pid_ = -1;
};

}  // namespace platform
