#pragma once
// A child program whose standard output comes back through a pipe, read
// without blocking, with its standard input and error on the null device.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>

#include "platform/io_error.hpp"
#include "platform/process.hpp"

namespace platform {

// Both ends close-on-exec, the read end non-blocking.
class OutputPipe {
public:
    // [any-thread] Errors: Os "creating a pipe".
    [[nodiscard]] static std::expected<OutputPipe, IoError> create();

    OutputPipe(OutputPipe&& other) noexcept;
    OutputPipe& operator=(OutputPipe&& other) noexcept;
    OutputPipe(const OutputPipe&) = delete;
    OutputPipe& operator=(const OutputPipe&) = delete;
    ~OutputPipe();

private:
    friend class PipedChild;
    OutputPipe(int read_end, int write_end) noexcept : read_end_(read_end), write_end_(write_end) {}
    int read_end_ = -1;
    int write_end_ = -1;
};

// What one read took from the pipe.
struct PipeRead {
    std::size_t bytes = 0;  // 0 with `ended` false: nothing there now
    bool ended = false;     // every writer has closed its end
};

// Owned by one thread. Dropping it closes the read end and leaves a running
// child running: kill_and_reap ends it.
class PipedChild {
public:
    // [any-thread] Starts the program at the absolute path `program` (no PATH
    // search, no shell) with `program` as argv[0] followed by `arguments`, this
    // process's environment, standard input and error on /dev/null and
    // standard output on the write end of `pipe`, which is closed here, so
    // the pipe ends when the child does. No other descriptor passes to it.
    // Errors: Os "starting '<program>'".
    [[nodiscard]] static std::expected<PipedChild, IoError> start(const std::filesystem::path& program,
                                                                  std::span<const OsString> arguments,
                                                                  OutputPipe pipe);

    PipedChild(PipedChild&& other) noexcept;
    PipedChild& operator=(PipedChild&& other) noexcept;
    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;
    ~PipedChild();

    // Reads at most `buffer.size()` bytes of what the pipe holds now, without
    // waiting; an interrupted read is repeated. Errors: Os "reading the output
    // of process <pid>".
    [[nodiscard]] std::expected<PipeRead, IoError> read_available(std::span<char> buffer);

    // Without waiting: the exit code (128 + the signal number for a child a
    // signal ended), reaping the child, or none while it runs. After the
    // child was reaped, its code again. Errors: Os "waiting for process <pid>".
    [[nodiscard]] std::expected<std::optional<int>, IoError> try_wait();

    // Kills a child not reaped yet (SIGKILL) and waits for it. Failures are
    // ignored: afterwards no child of this object remains.
    void kill_and_reap() noexcept;

    int pid() const noexcept { return pid_; }
    // The pipe's read end, to wait on with wait_readable; -1 once moved from.
    int output_descriptor() const noexcept { return read_end_; }

private:
    PipedChild(int pid, int read_end) noexcept : pid_(pid), read_end_(read_end) {}

    int pid_ = -1;
    int read_end_ = -1;
    std::optional<int> exit_code_;  // once reaped
};

}  // namespace platform
