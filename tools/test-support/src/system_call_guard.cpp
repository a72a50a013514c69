#include "test_support/system_call_guard.hpp"

#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace test_support {

namespace {

constexpr char kFinished = 'F';
constexpr char kNoStrictMode = 'S';
constexpr char kThrew = 'T';

// Strict mode allows write and the calling thread's own exit (not
// exit_group). The parent learns the outcome from the pipe, since threads a
// sanitizer runtime starts in the child can outlive this one.
[[noreturn]] void report_and_leave(int pipe, char outcome) {
    syscall(SYS_write, pipe, &outcome, 1);
    syscall(SYS_exit, 0);
    __builtin_unreachable();
}

}  // namespace

bool run_without_system_calls(const std::function<void()>& fn) {
    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("run_without_system_calls: pipe");
        return false;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("run_without_system_calls: fork");
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0) {
        close(fds[0]);
        if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0) report_and_leave(fds[1], kNoStrictMode);
        try {
            fn();
        } catch (...) {
            report_and_leave(fds[1], kThrew);
        }
        report_and_leave(fds[1], kFinished);
    }
    close(fds[1]);
    char outcome = 0;
    ssize_t got = 0;
    do {
        got = read(fds[0], &outcome, 1);
    } while (got < 0 && errno == EINTR);
    close(fds[0]);
    // A child killed for a system call has gone already; one that reported
    // may still hold threads of its own.
    kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (got == 1 && outcome == kNoStrictMode) {
        std::fprintf(stderr, "run_without_system_calls: strict secure-computing mode is not available\n");
    }
    return got == 1 && outcome == kFinished;
}

}  // namespace test_support
