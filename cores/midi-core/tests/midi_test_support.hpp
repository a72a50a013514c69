#pragma once
// Small helpers of the MIDI tests: hand-made file bytes, peers run through the shell, temporary files.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>
#include "test_support/temp_folder.hpp"

namespace midi::test {

using Bytes = std::vector<std::uint8_t>;

inline void append(Bytes& out, std::initializer_list<std::uint8_t> bytes) { out.insert(out.end(), bytes); }

inline void append_u32(Bytes& out, std::uint32_t v) {
    append(out, {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}

// A whole file: the header chunk, then each track's event bytes in an "MTrk" chunk.
inline Bytes smf(std::uint16_t format, std::uint16_t division, const std::vector<Bytes>& tracks) {
    Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
    append(out, {std::uint8_t(format >> 8), std::uint8_t(format), std::uint8_t(tracks.size() >> 8),
                 std::uint8_t(tracks.size()), std::uint8_t(division >> 8), std::uint8_t(division)});
    for (const Bytes& t : tracks) {
        append(out, {'M', 'T', 'r', 'k'});
        append_u32(out, static_cast<std::uint32_t>(t.size()));
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

// A fresh folder under the test's temporary directory, removed at destruction.
using test_support::TempFolder;

inline void write_file(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline bool have_program(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Standard output of a shell command and whether it exited with 0.
struct RunResult {
    std::string out;
    bool ok = false;
};

inline RunResult run(const std::string& command) {
    RunResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.out.append(chunk, n);
    result.ok = ::pclose(pipe) == 0;
    return result;
}

}  // namespace midi::test
