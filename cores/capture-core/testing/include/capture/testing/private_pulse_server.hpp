#pragma once
// A private PulseAudio daemon for one test: its own runtime and home folder,
// a null sink "null" (48000 Hz stereo float) whose monitor is the default
// source, and an anonymous native socket that PULSE_SERVER points at while
// it lives. Works as root and beside a user's own server.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.hpp"

namespace capture::testing {

class PrivatePulseServer {
public:
    // Starts the daemon and waits (at most 5 s) for its socket; `ok()` tells.
    PrivatePulseServer();
    // Stops the daemon (if still running) and removes the folder.
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    bool ok() const { return ready_; }
    const std::filesystem::path& folder() const { return folder_; }
    std::string server() const;

    // Ends the daemon at once (SIGKILL), as a crash would.
    void kill();
    // After kill(): starts a new daemon on the same socket and waits for it
    // as the constructor does; false when it did not come up.
    bool restart();

    // Runs /usr/bin/<program> with `arguments` against this server and waits
    // for it; its exit code, or -1 when it could not start.
    int run(const std::string& program, const std::vector<std::string>& arguments) const;
    // Starts it without waiting.
    std::optional<platform::ChildProcess> start(const std::string& program,
                                                const std::vector<std::string>& arguments) const;

private:
    bool launch();

    std::filesystem::path folder_;
    std::optional<platform::ChildProcess> daemon_;
    std::optional<std::string> previous_server_;
    bool ready_ = false;
};

// Points PULSE_SERVER at a socket nobody listens on while it lives.
class AbsentPulseServer {
public:
    AbsentPulseServer();
    ~AbsentPulseServer();

private:
    bool launch();

    std::filesystem::path folder_;
    std::optional<std::string> previous_server_;
};

}  // namespace capture::testing
