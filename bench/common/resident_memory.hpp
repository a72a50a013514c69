#pragma once
// Peak resident memory of this process and of a peer, for the benches'
// memory lines.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/child_process.hpp"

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

// Starts the peak over from the current resident set (writes 5 to
// /proc/self/clear_refs); false when the system refuses.
inline bool reset_peak_resident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

// The peak resident memory in KiB of a peer program (an absolute path and its
// arguments) as /usr/bin/time reports it, its report kept in `folder`; 0 when
// the peer failed.
inline std::uint64_t peer_peak_resident_kib(const std::filesystem::path& folder, std::vector<std::string> command) {
    const std::filesystem::path report = folder / "peer-time.txt";
    std::vector<platform::OsString> args{"-o", report.string(), "-f", "%M"};
    args.insert(args.end(), command.begin(), command.end());
    auto child = platform::ChildProcess::start("/usr/bin/time", args);
    if (!child || child->wait().value_or(1) != 0) return 0;
    std::uint64_t kib = 0;
    std::ifstream(report) >> kib;
    return kib;
}

}  // namespace bench
