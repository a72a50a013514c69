#pragma once
// Proves that a piece of code makes no system call.

#include <functional>

namespace test_support {

// Runs `fn` in a forked child under the kernel's strict secure-computing mode,
// in which any system call but read, write and exit kills the process, and
// returns whether the child ran `fn` to its end. The child leaves through the
// raw exit call, so nothing of the parent's state is flushed or destroyed
// twice. Calls that the C library answers from user space (the vDSO clock) do
// not count as system calls. Effects of `fn` stay in the child.
bool run_without_system_calls(const std::function<void()>& fn);

}  // namespace test_support
