#include "platform/process_memory.hpp"

#include <malloc.h>

#include <fstream>
#include <string>

namespace platform {

std::optional<std::uint64_t> resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            try {
                return std::stoull(line.substr(6)) * 1024;  // the kernel writes kB
            } catch (...) {
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

void release_free_memory() noexcept { malloc_trim(0); }

}  // namespace platform
