#pragma once
// The standard output of a shell command line, for tests that ask the
// system's tools (xwininfo, xprop, ImageMagick) what a person would see.

#include <cstdio>
#include <regex>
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

// "WxH" of the X11 window `id` as xwininfo reports it; empty when it cannot.
inline std::string x11_window_size(const std::string& id) {
    const std::string info = command_output("xwininfo -id " + id);
    std::smatch width;
    std::smatch height;
    if (!std::regex_search(info, width, std::regex(R"(Width: (\d+))")) ||
        !std::regex_search(info, height, std::regex(R"(Height: (\d+))"))) {
        return {};
    }
    return width[1].str() + "x" + height[1].str();
}

}  // namespace test_support
