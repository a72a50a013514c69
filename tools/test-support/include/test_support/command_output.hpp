#pragma once
// The standard output of a shell command line, for tests that ask the
// system's tools (xwininfo, xprop, ImageMagick) what a person would see.

#include <cstdio>
#include <string>

namespace test_support {

// Everything `command` wrote to standard output; empty when it could not run.
inline std::string command_output(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
        ::pclose(pipe);
    }
    return out;
}

}  // namespace test_support
