#include "platform/threads.hpp"

#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace platform {
namespace {

// Linux's limit without the terminating zero.
constexpr std::size_t kMaxThreadNameBytes = 15;

}  // namespace

std::optional<std::uint64_t> available_parallelism() {
    // The mask may be wider than the default cpu_set_t on large machines:
    // grow it until the kernel accepts the size.
    for (std::size_t cpus = 1024; cpus <= (std::size_t{1} << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) return std::nullopt;
        const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(bytes, set);
        const int rc = sched_getaffinity(0, bytes, set);
        const int error = errno;
        const int count = rc == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (rc == 0) return count > 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(count)) : std::nullopt;
        if (error != EINVAL) return std::nullopt;
    }
    return std::nullopt;
}

std::expected<void, IoError> set_current_thread_name(std::string_view name) {
    std::string os_name(name.substr(0, kMaxThreadNameBytes));
    // Do not leave half of a multi-byte character at the cut.
    if (name.size() > kMaxThreadNameBytes) {
        while (!os_name.empty() && (static_cast<unsigned char>(name[os_name.size()]) & 0xC0) == 0x80) {
            os_name.pop_back();
        }
    }
    if (const int rc = pthread_setname_np(pthread_self(), os_name.c_str()); rc != 0) {
        return std::unexpected(IoError::from_errno(rc, "naming a thread"));
    }
    return {};
}

std::expected<std::string, IoError> current_thread_name() {
    char buffer[kMaxThreadNameBytes + 1] = {};
    if (const int rc = pthread_getname_np(pthread_self(), buffer, sizeof buffer); rc != 0) {
        return std::unexpected(IoError::from_errno(rc, "reading a thread's name"));
    }
    return std::string(buffer);
}

}  // namespace platform
