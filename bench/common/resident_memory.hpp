#pragma once
// Peak resident memory of this process, for the benches' memory lines.

#include <cstdint>
#include <fstream>
#include <string>

namespace bench {

// VmHWM of /proc/self/status in KiB; 0 when it cannot be read.
inline std::uint64_t peak_resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6));
    }
    return 0;
}

}  // namespace bench
