/*
 * Starts a program with posix_spawn and waits for its exit code. detail::spawn_program does the
 * starting and returns a bare errno value, which ChildProcess::start turns into an IoError.
 * ChildProcess holds the pid until wait() has reaped the child; -1 means there is nothing to wait
 * for.
 */
#include "platform/child_process.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "spawn_linux.hpp"

extern char** environ;

namespace platform {

namespace detail {

std::expected<pid_t, int> spawn_program(const std::filesystem::path& program, std::span<const OsString> arguments,
                                        const posix_spawn_file_actions_t* actions) {
    // posix_spawn() does not search PATH, so a relative name would depend on the current folder.
    if (!program.is_absolute()) return std::unexpected(EINVAL);
    std::string path = program.string();
    // argv needs writable, null-terminated strings. These copies own them and must not change or
    // go away before the spawn returns, since argv points into them.
    std::vector<std::string> owned(arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(owned.size() + 2);
    argv.push_back(path.data());
    for (auto& argument : owned) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The child starts with no signal blocked and SIGPIPE at its default, whatever the
    // calling thread (an audio host's, say) has blocked or ignored.
    posix_spawnattr_t attributes;
    if (const int rc = ::posix_spawnattr_init(&attributes); rc != 0) return std::unexpected(rc);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    (void)::posix_spawnattr_setsigmask(&attributes, &none);
    (void)::posix_spawnattr_setsigdefault(&attributes, &defaults);
    (void)::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // glibc's posix_spawn reports a failed exec as its result, not as a child that exits 127.
    const int rc = ::posix_spawn(&pid, path.c_str(), actions, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    if (rc != 0) return std::unexpected(rc);
    return pid;
}

// Follows the shell convention: exit(3) gives 3, and death by SIGKILL (9) gives 128 + 9 = 137.
std::optional<int> exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return std::nullopt;
}

}  // namespace detail

std::expected<ChildProcess, IoError> ChildProcess::start(const std::filesystem::path& program,
                                                         std::span<const OsString> arguments) {
    auto pid = detail::spawn_program(program, arguments, nullptr);
    if (!pid) return std::unexpected(IoError::from_errno(pid.error(), "starting '" + program.string() + "'"));
    return ChildProcess(*pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) pid_ = std::exchange(other.pid_, -1);
    return *this;
}

std::expected<int, IoError> ChildProcess::wait() {
    const std::string operation = "waiting for process " + std::to_string(pid_);
    // waitpid() takes -1 as any child and 0 as any child of the process group, so without this
    // guard a moved-from or already reaped object could take another child's status.
    if (pid_ <= 0) return std::unexpected(IoError::from_errno(ECHILD, operation));
    int status = 0;
    pid_t rc = -1;
    do {
        rc = ::waitpid(pid_, &status, 0);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return std::unexpected(IoError::from_errno(errno, operation));
    // Once reaped, the pid may be given to a new process, so it is forgotten; a second wait()
    // reports ECHILD.
    pid_ = -1;
    if (const std::optional<int> code = detail::exit_code_of(status)) return *code;
    return std::unexpected(IoError::from_errno(ECHILD, operation));
}

}  // namespace platform
