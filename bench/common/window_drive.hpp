#pragma once
// The melvane window as a benchmark drives it, frame by frame.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

#include "app/window/main_window.hpp"

namespace bench {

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
