#pragma once
// Waiting until file descriptors have something to read.

#include <chrono>
#include <span>
#include <vector>

namespace platform {

// [any-thread] Waits at most `timeout` (0: not at all) until one of
// `descriptors` is readable, hung up or in error, and answers those that are,
// in the given order. An interrupted or failed wait answers none; negative
// descriptors are never ready.
std::vector<int> wait_readable(std::span<const int> descriptors, std::chrono::milliseconds timeout);

}  // namespace platform
