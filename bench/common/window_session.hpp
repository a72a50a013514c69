#pragma once
// The setting of the benches that open windows: a virtual display of their
// own, a private PulseAudio daemon and a private home folder.

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capture/testing/private_pulse_server.hpp"
#include "platform/child_process.hpp"

namespace bench {

// Without a display, runs this program `self` with `arguments` inside a
// virtual display of its own and gives its exit code; none when there is a
// display already.
inline std::optional<int> run_in_virtual_display(const std::filesystem::path& self,
                                                 const std::vector<platform::OsString>& arguments) {
    if (std::getenv("DISPLAY") != nullptr) return std::nullopt;
    std::vector<platform::OsString> args{"-a", "-s", "-screen 0 1600x1000x24", self.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    auto child = platform::ChildProcess::start("/usr/bin/xvfb-run", args);
    if (!child) return 2;
    return child->wait().value_or(2);
}

// Points the process at `pulse` and at a fresh folder under /tmp named after
// `name`, which becomes its configuration and data home: the bench neither
// reads nor changes the user's preferences. The folder; none on a failure.
inline std::optional<std::filesystem::path> private_session(const capture::testing::PrivatePulseServer& pulse,
                                                            const std::string& name) {
    if (!pulse.ok()) {
        std::printf("the private PulseAudio daemon did not start\n");
        return std::nullopt;
    }
    ::setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    std::string pattern = "/tmp/" + name + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    const std::filesystem::path folder = pattern;
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    return folder;
}

}  // namespace bench
