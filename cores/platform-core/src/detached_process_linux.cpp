/*
 * Starts a helper process in a session of its own, and lets that helper wait until its starter has
 * exited. The starter passes a pidfd of itself at kStarterHandleDescriptor; in the helper,
 * wait_for_starter_exit polls it, or watches the parent pid when no such handle arrived.
 * environment_with builds the environment block to hand over.
 */
#include "platform/detached_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

extern char** environ;

namespace platform {

namespace {

// A pidfd of this process, close-on-exec, above the standard descriptors and
// kStarterHandleDescriptor so that duplicating it there always clears the flag;
// -1 without pidfd support.
int own_process_handle() {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
    if (fd < 0) return -1;
    // The lowest free number from 10 up. Were source and target of the later dup2 the same, the
    // close-on-exec flag could stay set and the helper would lose the handle.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

// The process a pidfd refers to, from its fdinfo; -1 when `fd` is none.
int pid_of_handle(int fd) {
    // The line looks like "Pid:\t1234", which gives 1234. Descriptors of other kinds have no such
    // line.
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    std::string line;
    while (std::getline(info, line)) {
        constexpr std::string_view key = "Pid:";
        if (!line.starts_with(key)) continue;
        std::string_view rest = std::string_view(line).substr(key.size());
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        int pid = -1;
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
        if (ec != std::errc() || end != rest.data() + rest.size()) return -1;
        return pid;
    }
    return -1;
}

}  // namespace

std::expected<int, IoError> start_detached_helper(const std::filesystem::path& program,
                                                  std::span<const OsString> environment) {
    const std::string operation = "starting '" + program.string() + "'";
    if (!program.is_absolute()) return std::unexpected(IoError::from_errno(EINVAL, operation));
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    std::vector<std::string> owned(environment.begin(), environment.end());
    std::vector<char*> envp;
    envp.reserve(owned.size() + 1);
    for (auto& entry : owned) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // May be -1: the helper is then started without a handle and falls back to watching its
    // parent.
    const int handle = own_process_handle();
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (const int rc = ::posix_spawn_file_actions_init(&actions); rc != 0) {
        if (handle >= 0) ::close(handle);
        return std::unexpected(IoError::from_errno(rc, operation));
    }
    if (const int rc = ::posix_spawnattr_init(&attributes); rc != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        if (handle >= 0) ::close(handle);
        return std::unexpected(IoError::from_errno(rc, operation));
    }
    // The actions run in the child in the order added. Standard input, output and error go to
    // /dev/null first, then the handle is put in its place, and last everything above is closed.
    // Closing earlier would take away the handle's source descriptor.
    int rc = ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0) rc = ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (rc == 0 && handle >= 0) rc = ::posix_spawn_file_actions_adddup2(&actions, handle, kStarterHandleDescriptor);
    if (rc == 0) {
        // Keeps the handle if there is one, otherwise only 0, 1 and 2, so the helper holds none of
        // the starter's other files open.
        rc = ::posix_spawn_file_actions_addclosefrom_np(&actions,
                                                        handle >= 0 ? kStarterHandleDescriptor + 1 : 3);
    }
    // A session of its own (no controlling terminal), no blocked signals and
    // SIGPIPE at its default, whatever the calling thread has set.
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // An ignored signal stays ignored across exec, so SIGHUP is put back to its default as well.
    sigaddset(&defaults, SIGHUP);
    if (rc == 0) rc = ::posix_spawnattr_setsigmask(&attributes, &none);
    if (rc == 0) rc = ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (rc == 0) rc = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                                  POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    if (rc == 0) rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, envp.data());
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    // Only the starter's copy; the child has its own by now.
    if (handle >= 0) ::close(handle);
    if (rc != 0) return std::unexpected(IoError::from_errno(rc, operation));
    return static_cast<int>(pid);
}

// Overrides win by name: with "A=1" inherited and "A=2" given, only "A=2" is passed on. Inherited
// entries keep their order and the overrides follow, including names that were not set before.
std::vector<OsString> environment_with(std::span<const OsString> overrides) {
    const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<OsString> out;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        bool replaced = false;
        for (const auto& o : overrides) replaced = replaced || name_of(o) == name_of(text);
        if (!replaced) out.emplace_back(text);
    }
    out.insert(out.end(), overrides.begin(), overrides.end());
    return out;
}

int current_process_id() { return static_cast<int>(::getpid()); }

void wait_for_starter_exit(int starter) {
    // The descriptor number alone proves nothing, as it may be some other open file, so the handle
    // counts only if it refers to `starter`.
    if (::fcntl(kStarterHandleDescriptor, F_GETFD) >= 0 && pid_of_handle(kStarterHandleDescriptor) == starter) {
        pollfd watched{kStarterHandleDescriptor, POLLIN, 0};
        // A pidfd becomes readable when its process exits. There is no time limit, and a signal
        // only restarts the wait.
        while (::poll(&watched, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(kStarterHandleDescriptor);
        return;
    }
    while (::getppid() == starter) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace platform
