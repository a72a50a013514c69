#include "test_support/system_call_guard.hpp"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace test_support {

namespace {

constexpr char kFinished = 'F';
constexpr char kNoFilter = 'S';
constexpr char kThrew = 'T';

#if defined(__SANITIZE_ADDRESS__)
#define MELVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MELVANE_ADDRESS_SANITIZER 1
#endif
#endif

// The rule of the kernel's strict mode (read, write, exit and the return
// from a signal handler; nothing else), but a breach kills the whole process:
// strict mode kills only the calling thread, and a sanitizer runtime starts a
// thread of its own in the child that would keep the process alive. Under
// AddressSanitizer the query of the alternate signal stack (sigaltstack with
// no new stack), which its hook before every call that does not return makes,
// is allowed too: it changes nothing.
bool enter_strict_rule() {
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_read, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_write, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rt_sigreturn, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
#ifdef MELVANE_ADDRESS_SANITIZER
        // sigaltstack whose first argument (both 32-bit halves) is null.
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_sigaltstack, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0]) + 4),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
#endif
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Only this thread's exit is allowed (not exit_group). The parent learns the
// outcome from the pipe, since other threads of the child can outlive this
// one.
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
        if (!enter_strict_rule()) report_and_leave(fds[1], kNoFilter);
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
    if (got == 1 && outcome == kNoFilter) {
        std::fprintf(stderr, "run_without_system_calls: secure-computing filters are not available\n");
    }
    return got == 1 && outcome == kFinished;
}

}  // namespace test_support
