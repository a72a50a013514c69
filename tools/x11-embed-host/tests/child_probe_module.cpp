// A shared object with the kit's child window inside, as the plug-in carries
// it: the tests open a window through it and close it in the three ways a
// handle can go.
#include <optional>
#include <thread>

#include "kavri/shell/child_window.hpp"

namespace {

std::optional<kavri::NativeChildWindow> g_window;
bool g_close_in_tick = false;

}  // namespace

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

// 0 when the window opened inside `parent` with its timer running.
PROBE_EXPORT int probe_open(std::uint64_t parent, Vst3IRunLoop* run_loop) noexcept {
    try {
        auto window = kavri::open_child_window(parent, 120, 80, run_loop);
        if (!window) return 1;
        g_window.emplace(std::move(*window));
        g_close_in_tick = false;
        const auto started = kavri::start_child_timer(*g_window, 0, 16'000'000, [] {
            if (g_close_in_tick) g_window.reset();
        });
        return started ? 0 : 2;
    } catch (...) {
        return 3;
    }
}

// 0: on the owner thread now; 1: from inside the next timer tick; 2: from another thread.
PROBE_EXPORT void probe_close(int how) noexcept {
    if (!g_window) return;
    if (how == 1) {
        g_close_in_tick = true;
    } else if (how == 2) {
        std::thread([moved = std::move(*g_window)]() mutable { kavri::close_child_window(moved); }).join();
        g_window.reset();
    } else {
        g_window.reset();
    }
}
