/*
 * Draws a 64-bit value from the kernel's random source, going on after short or interrupted reads.
 */
#include "platform/system_random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>

namespace platform {

std::uint64_t system_random_u64() {
    std::uint64_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t filled = 0;
    while (filled < sizeof value) {
        // With flags 0 the call waits until the kernel's generator has been seeded.
        const ssize_t n = ::getrandom(bytes + filled, sizeof value - filled, 0);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;  // no source at all: the bits drawn so far
        }
    }
    return value;
}

}  // namespace platform
