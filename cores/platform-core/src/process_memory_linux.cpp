#include "platform/process_memory.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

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

void release_large_blocks_when_freed() noexcept {
    // A fixed threshold also stops the heap from moving it.
    (void)mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

void map_pages_for_writing(void* start, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = (begin + bytes) / page * page;
    // Older kernels refuse the advice; the writes then fault as usual.
    if (first < last) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)bytes;
#endif
}

}  // namespace platform
