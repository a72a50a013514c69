/*
 * Runs a throwaway PulseAudio daemon from a temporary folder and points PULSE_SERVER at its
 * socket, or at a path without a listener for the absent variant. The folder fixes the script, the
 * socket and the daemon's HOME, so a relaunch after a kill comes up at the same address. An object
 * that redirects the variable keeps the old value and restores it at its end. The environment
 * belongs to the whole process, so objects that overlap must end in reverse order of creation.
 */
#include "capture/testing/private_pulse_server.hpp"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <sys/types.h>
#include <signal.h>

namespace capture::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// mkdtemp replaces the X characters in place, so it needs the writable string. An empty path tells
// the constructor that there is no folder.
fs::path make_folder(const char* stem) {
    std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

// No value means the variable was unset, which differs from set but empty. The old text is copied
// first because setenv may invalidate the pointer from getenv.
std::optional<std::string> swap_server(const std::string& server) {
    std::optional<std::string> previous;
    if (const char* value = std::getenv("PULSE_SERVER")) previous = value;
    ::setenv("PULSE_SERVER", server.c_str(), 1);
    return previous;
}

void restore_server(const std::optional<std::string>& previous) {
    if (previous) {
        ::setenv("PULSE_SERVER", previous->c_str(), 1);
    } else {
        ::unsetenv("PULSE_SERVER");
    }
}

}  // namespace

PrivatePulseServer::PrivatePulseServer() : folder_(make_folder("capture-pulse")) {
    if (folder_.empty()) return;
    {
        // The inner scope closes the stream, which flushes the script to disk before the daemon
        // reads it.
        std::ofstream script(folder_ / "server.pa");
        // The sink first: once the socket exists the server is complete.
        script << "load-module module-null-sink sink_name=null rate=48000 channels=2 format=float32le\n"
               << "set-default-sink null\n"
               << "set-default-source null.monitor\n"
               << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << (folder_ / "native").string()
               << "\n";
    }
    ready_ = launch();
    previous_server_ = swap_server(server());
}

bool PrivatePulseServer::launch() {
    const fs::path socket = folder_ / "native";
    std::error_code ignored;
    fs::remove(socket, ignored);  // a killed daemon leaves its socket behind
    // env sets both variables for the daemon alone; the test process keeps its own.
    const std::vector<platform::OsString> arguments = {
        "XDG_RUNTIME_DIR=" + folder_.string(), "HOME=" + folder_.string(), "/usr/bin/pulseaudio", "-n",
        "--daemonize=no", "--exit-idle-time=-1", "--disable-shm", "--use-pid-file=no", "--log-target=stderr",
        "--log-level=error", "-F", (folder_ / "server.pa").string()};
    auto daemon = platform::ChildProcess::start("/usr/bin/env", arguments);
    if (!daemon) return false;
    daemon_ = std::move(*daemon);
    // 250 rounds of 20 ms make the 5 s limit. A stale socket would end this loop at once, hence
    // the removal above.
    for (int i = 0; i < 250 && !fs::exists(socket); ++i) std::this_thread::sleep_for(20ms);
    return fs::exists(socket);
}

bool PrivatePulseServer::restart() {
    // A daemon that is still held must go through kill() first, as two could not share the socket
    // path.
    if (folder_.empty() || daemon_) return false;
    ready_ = launch();
    return ready_;
}

PrivatePulseServer::~PrivatePulseServer() {
    // Waiting for the exit keeps the daemon from using the folder while it is removed below.
    if (daemon_) {
        ::kill(daemon_->pid(), SIGTERM);
        (void)daemon_->wait();
    }
    restore_server(previous_server_);
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

std::string PrivatePulseServer::server() const { return "unix:" + (folder_ / "native").string(); }

void PrivatePulseServer::kill() {
    if (!daemon_) return;
    ::kill(daemon_->pid(), SIGKILL);
    (void)daemon_->wait();
    // The empty optional lets restart() proceed and keeps the destructor from signalling a process
    // that was already reaped.
    daemon_.reset();
}

std::optional<platform::ChildProcess> PrivatePulseServer::start(const std::string& program,
                                                                const std::vector<std::string>& arguments) const {
    std::vector<platform::OsString> all(arguments.begin(), arguments.end());
    auto child = platform::ChildProcess::start("/usr/bin/" + program, all);
    if (!child) return std::nullopt;
    return std::move(*child);
}

int PrivatePulseServer::run(const std::string& program, const std::vector<std::string>& arguments) const {
    auto child = start(program, arguments);
    if (!child) return -1;
    // A wait that yields no exit code also gives -1.
    return child->wait().value_or(-1);
}

AbsentPulseServer::AbsentPulseServer() : folder_(make_folder("capture-absent")) {
    previous_server_ = swap_server("unix:" + (folder_ / "nobody").string());
}

AbsentPulseServer::~AbsentPulseServer() {
    restore_server(previous_server_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

}  // namespace capture::testing
