#pragma once
// CPU-time measures shared by the benchmarks that set a processor beside a
// peer command-line tool: process CPU time, raw float files, the user plus
// system seconds of a shell command, the run calls of an LV2 plug-in in host
// blocks, and the sung take they all run over.

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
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

// CPU seconds per second of audio spent in the run calls of the mono LV2
// plug-in `uri`, run by `host` (bench/lv2-block-host) in `block`-frame blocks
// at 48 kHz over the raw floats of `input` into `output`; none when it fails.
inline std::optional<double> lv2_block_share(const std::string& host, const std::string& uri,
                                             const std::filesystem::path& input, const std::filesystem::path& output,
                                             std::size_t block, double seconds) {
    const std::string command =
        fmt::format("'{}' 48000 {} '{}' '{}' '{}' 2>/dev/null", host, block, input.string(), output.string(), uri);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    double spent = -1.0;
    const bool read = std::fscanf(pipe, "%lf", &spent) == 1;
    if (pclose(pipe) != 0 || !read || spent < 0.0) return std::nullopt;
    return spent / seconds;
}

// Converts `source` with sox into `folder`: take.wav, 60 s at 48 kHz in
// 32-bit floats (the source looped), and take.raw, the same samples raw.
// Returns those samples; none when sox fails.
inline std::optional<std::vector<float>> prepare_take(const std::filesystem::path& folder, const char* source) {
    const std::string wav = (folder / "take.wav").string();
    const std::string raw = (folder / "take.raw").string();
    const std::string prepare = fmt::format(
        "sox {0} -r 48000 -b 32 -e floating-point {1} repeat 4 trim 0 60 >/dev/null 2>&1 && "
        "sox {1} -t raw {2} >/dev/null 2>&1",
        source, wav, raw);
    if (std::system(prepare.c_str()) != 0) return std::nullopt;
    return read_raw(raw);
}

}  // namespace bench
