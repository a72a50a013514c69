/*
 * Waits until a descriptor can be read or the time runs out, and returns the ready ones in the
 * order given; a failed or interrupted wait also returns none.
 */
#include "platform/readiness.hpp"

#include <poll.h>

#include <algorithm>
#include <climits>

namespace platform {

std::vector<int> wait_readable(std::span<const int> descriptors, std::chrono::milliseconds timeout) {
    std::vector<pollfd> polled;
    polled.reserve(descriptors.size());
    for (const int fd : descriptors) polled.push_back(pollfd{fd, POLLIN, 0});
    // A negative timeout would make poll wait forever; here it becomes 0.
    const auto wait_ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX);
    std::vector<int> ready;
    if (::poll(polled.data(), polled.size(), static_cast<int>(wait_ms)) <= 0) return ready;
    for (const pollfd& p : polled) {
        // Hang-ups and errors count, as a read then returns at once.
        if (p.fd >= 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) ready.push_back(p.fd);
    }
    return ready;
}

}  // namespace platform
