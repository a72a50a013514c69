/*
 * Runs a program with its standard output caught in a pipe that the parent reads without blocking.
 * A pipe is created first and handed to start, which gives its write end to the child and keeps
 * the read end. The caller then polls with read_available for output and try_wait for the exit
 * code, or ends the child with kill_and_reap. Descriptors have one owner at a time: -1 marks one
 * that was moved away or closed.
 */
#include "platform/piped_child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "spawn_linux.hpp"

namespace platform {

namespace {

void close_if_open(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// File actions: input and error on /dev/null, output on `write_end`, and
// every other descriptor closed.
class ChildStreams {
public:
    // The actions run in the order they are added: the write end must be copied to descriptor 1
    // before everything from 3 up is closed, itself included. The copy does not inherit
    // close-on-exec, so it survives into the program.
    explicit ChildStreams(int write_end) {
        ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
        ok_ = ok_ && ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
              ::posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0) == 0 &&
              ::posix_spawn_file_actions_adddup2(&actions_, write_end, 1) == 0 &&
              ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0;
    }
    ~ChildStreams() { ::posix_spawn_file_actions_destroy(&actions_); }
    ChildStreams(const ChildStreams&) = delete;
    ChildStreams& operator=(const ChildStreams&) = delete;

    const posix_spawn_file_actions_t* actions() const { return ok_ ? &actions_ : nullptr; }

private:
    posix_spawn_file_actions_t actions_;
    bool ok_ = false;
};

}  // namespace

std::expected<OutputPipe, IoError> OutputPipe::create() {
    int ends[2] = {-1, -1};
    // Close-on-exec keeps both ends out of other programs started meanwhile; a stray copy of the
    // write end would hold back the end of the output.
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(IoError::from_errno(errno, "creating a pipe"));
    // Owned from here on, so a failure below closes both ends.
    OutputPipe pipe(ends[0], ends[1]);
    // Only the parent's end is made non-blocking; the child's writes still wait when the pipe is
    // full.
    const int flags = ::fcntl(ends[0], F_GETFL);
    if (flags < 0 || ::fcntl(ends[0], F_SETFL, flags | O_NONBLOCK) != 0) {
        return std::unexpected(IoError::from_errno(errno, "creating a pipe"));
    }
    return pipe;
}

OutputPipe::OutputPipe(OutputPipe&& other) noexcept
    : read_end_(std::exchange(other.read_end_, -1)), write_end_(std::exchange(other.write_end_, -1)) {}

OutputPipe& OutputPipe::operator=(OutputPipe&& other) noexcept {
    if (this != &other) {
        close_if_open(read_end_);
        close_if_open(write_end_);
        read_end_ = std::exchange(other.read_end_, -1);
        write_end_ = std::exchange(other.write_end_, -1);
    }
    return *this;
}

OutputPipe::~OutputPipe() {
    close_if_open(read_end_);
    close_if_open(write_end_);
}

std::expected<PipedChild, IoError> PipedChild::start(const std::filesystem::path& program,
                                                     std::span<const OsString> arguments, OutputPipe pipe) {
    const std::string operation = "starting '" + program.string() + "'";
    const ChildStreams streams(pipe.write_end_);
    if (streams.actions() == nullptr) return std::unexpected(IoError::from_errno(ENOMEM, operation));
    auto pid = detail::spawn_program(program, arguments, streams.actions());
    if (!pid) return std::unexpected(IoError::from_errno(pid.error(), operation));
    // Only the child holds the write end now: the pipe ends when it exits.
    close_if_open(pipe.write_end_);
    return PipedChild(*pid, std::exchange(pipe.read_end_, -1));
}

PipedChild::PipedChild(PipedChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      read_end_(std::exchange(other.read_end_, -1)),
      exit_code_(std::exchange(other.exit_code_, std::nullopt)) {}

PipedChild& PipedChild::operator=(PipedChild&& other) noexcept {
    if (this != &other) {
        close_if_open(read_end_);
        pid_ = std::exchange(other.pid_, -1);
        read_end_ = std::exchange(other.read_end_, -1);
        exit_code_ = std::exchange(other.exit_code_, std::nullopt);
    }
    return *this;
}

// Dropping the object neither kills nor reaps the child; that is left to kill_and_reap and
// try_wait.
PipedChild::~PipedChild() { close_if_open(read_end_); }

std::expected<PipeRead, IoError> PipedChild::read_available(std::span<char> buffer) {
    for (;;) {
        const ssize_t n = ::read(read_end_, buffer.data(), buffer.size());
        if (n > 0) return PipeRead{static_cast<std::size_t>(n), false};
        // Zero bytes mean the end of the output only if there was room to read into; an empty
        // buffer proves nothing.
        if (n == 0) return PipeRead{0, !buffer.empty()};
        if (errno == EINTR) continue;
        // Nothing to read yet, while a write end is still open.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return PipeRead{};
        return std::unexpected(IoError::from_errno(errno, "reading the output of process " + std::to_string(pid_)));
    }
}

std::expected<std::optional<int>, IoError> PipedChild::try_wait() {
    // A child can be reaped only once, so its code is kept for later calls. The pid check matters
    // too: waitpid with -1 would take the exit of any child.
    if (exit_code_ || pid_ <= 0) return exit_code_;
    int status = 0;
    pid_t rc = -1;
    do {
        rc = ::waitpid(pid_, &status, WNOHANG);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return std::unexpected(IoError::from_errno(errno, "waiting for process " + std::to_string(pid_)));
    // Still running.
    if (rc == 0) return std::nullopt;
    exit_code_ = detail::exit_code_of(status);
    if (!exit_code_) return std::unexpected(IoError::from_errno(ECHILD, "waiting for process " + std::to_string(pid_)));
    return exit_code_;
}

void PipedChild::kill_and_reap() noexcept {
    // After reaping, the pid may belong to another process, and kill with -1 would signal every
    // process it may reach.
    if (exit_code_ || pid_ <= 0) return;
    (void)::kill(pid_, SIGKILL);
    int status = 0;
    pid_t rc = -1;
    do {
        // Blocks until the child is gone, which SIGKILL brings about soon.
        rc = ::waitpid(pid_, &status, 0);
    } while (rc < 0 && errno == EINTR);
    // When no exit code can be had, 137 (128 + 9) is recorded, the shell's way of writing death by
    // SIGKILL.
    exit_code_ = rc == pid_ ? detail::exit_code_of(status).value_or(128 + SIGKILL) : 128 + SIGKILL;
}

}  // namespace platform
