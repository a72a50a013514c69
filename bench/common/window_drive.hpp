#pragma once
// The melvane window as a benchmark drives it: this program started again
// under a virtual display of its own, and the window run frame by frame.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "app/window/main_window.hpp"
#include "platform/child_process.hpp"

namespace bench {

// This program again under xvfb-run (a 1600 x 1000 screen) with
// `arguments`: its exit code, 2 when it did not start.
inline int run_under_virtual_display(const std::filesystem::path& self,
                                     const std::vector<platform::OsString>& arguments) {
    std::vector<platform::OsString> args{"-a", "-s", "-screen 0 1600x1000x24", self.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    auto child = platform::ChildProcess::start("/usr/bin/xvfb-run", args);
    if (!child) return 2;
    return child->wait().value_or(2);
}

// The main window, `after_frame` called after each frame until it returns
// false; false, with the reason printed, when the window did not start.
inline bool drive_main_window(std::function<bool(app::AppState&, kavri::KitContext&)> after_frame) {
    app::MainWindowSeams seams;
    seams.after_frame = std::move(after_frame);
    if (auto ran = app::launch_main_window(std::nullopt, std::move(seams)); !ran) {
        std::printf("the window did not start: %s\n", ran.error().c_str());
        return false;
    }
    return true;
}

// Ends a driven window's process at once, its output flushed, without
// tearing down what the window left running.
[[noreturn]] inline void end_driven_process() {
    std::fflush(nullptr);
    std::quick_exit(0);
}

}  // namespace bench
