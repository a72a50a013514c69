#pragma once
// CPU-time measures shared by the benchmarks that set a processor beside a
// peer command-line tool: process CPU time, raw float files, and the user
// plus system seconds of a shell command.

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace bench {

inline double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// The whole file as native floats.
inline std::vector<float> read_raw(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const auto bytes = static_cast<std::size_t>(in.tellg());
    std::vector<float> samples(bytes / sizeof(float));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return samples;
}

// User plus system seconds of one shell command, through bash's time; the
// times go to a file in `folder`.
inline std::optional<double> command_cpu(const std::filesystem::path& folder, const std::string& command) {
    const std::filesystem::path times = folder / "times.txt";
    const std::string script =
        fmt::format("bash -c 'TIMEFORMAT=\"%3U %3S\"; {{ time {} >/dev/null 2>&1 ; }} 2>{}'", command, times.string());
    if (std::system(script.c_str()) != 0) return std::nullopt;
    std::ifstream in(times);
    double user = 0.0, system = 0.0;
    if (!(in >> user >> system)) return std::nullopt;
    return user + system;
}

// CPU seconds per second of audio of `command` less those of `pass_through`
// (the same file copied), over `seconds` of audio; none when either fails.
inline std::optional<double> peer_share(const std::filesystem::path& folder, const std::string& command,
                                        const std::string& pass_through, double seconds) {
    const auto work = command_cpu(folder, command);
    const auto base = command_cpu(folder, pass_through);
    if (!work || !base) return std::nullopt;
    return std::max(*work - *base, 0.0) / seconds;
}

}  // namespace bench
