#include "test_support/system_call_guard.hpp"

#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace test_support {

namespace {

constexpr int kFinished = 0;
constexpr int kNoStrictMode = 2;
constexpr int kThrew = 3;

[[noreturn]] void leave(int code) {
    // exit_group is not allowed in strict mode; the thread's own exit is.
    syscall(SYS_exit, code);
    __builtin_unreachable();
}

}  // namespace

bool run_without_system_calls(const std::function<void()>& fn) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("run_without_system_calls: fork");
        return false;
    }
    if (child == 0) {
        if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0) leave(kNoStrictMode);
        try {
            fn();
        } catch (...) {
            leave(kThrew);
        }
        leave(kFinished);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            std::perror("run_without_system_calls: waitpid");
            return false;
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoStrictMode) {
        std::fprintf(stderr, "run_without_system_calls: strict secure-computing mode is not available\n");
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == kFinished;
}

}  // namespace test_support
