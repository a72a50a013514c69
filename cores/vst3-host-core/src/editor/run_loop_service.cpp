/*
 * Runs one pass of the event loop that plug-in frames rely on. Due timers are dispatched first,
 * then the next due time shortens the wait, and readable descriptors go back to the frames that
 * registered them.
 */
#include "vst3host/editor/run_loop_service.hpp"

#include <algorithm>
#include <utility>

#include "platform/readiness.hpp"

namespace vst3host {

std::vector<int> serve_run_loops(std::span<HostPlugFrame* const> frames, std::span<const int> extra,
                                 std::chrono::milliseconds max_wait) {
    using Clock = HostPlugFrame::Clock;
    const Clock::time_point now = Clock::now();
    auto wait = max_wait;
    std::vector<std::pair<vst3_file_descriptor, HostPlugFrame*>> registered;
    for (HostPlugFrame* frame : frames) {
        if (const auto next_due = frame->dispatch_timers(now)) {
            // Rounding up avoids waking just before a timer is due: 2.3 ms left becomes 3 ms. An
            // overdue timer gives 0, and the wait can only shrink from frame to frame.
            const auto until_due = std::chrono::ceil<std::chrono::milliseconds>(*next_due - now);
            wait = std::clamp(until_due, std::chrono::milliseconds(0), wait);
        }
        for (const vst3_file_descriptor fd : frame->event_descriptors()) registered.emplace_back(fd, frame);
    }
    std::sort(registered.begin(), registered.end());
    registered.erase(std::unique(registered.begin(), registered.end()), registered.end());
    std::vector<int> watched(extra.begin(), extra.end());
    for (const auto& [fd, frame] : registered) {
        if (std::find(watched.begin(), watched.end(), fd) == watched.end()) watched.push_back(fd);
    }
    // With nothing to watch, the call returns at once and does not sleep for max_wait.
    if (watched.empty()) return {};
    std::vector<int> ready_extra;
    for (const int fd : platform::wait_readable(watched, wait)) {
        // The caller's own descriptors win: they are returned, not dispatched, even if a frame
        // registered the same number.
        if (std::find(extra.begin(), extra.end(), fd) != extra.end()) {
            ready_extra.push_back(fd);
            continue;
        }
        for (const auto& [registered_fd, frame] : registered) {
            if (registered_fd == fd) frame->dispatch_descriptor(fd);
        }
    }
    return ready_extra;
}

std::vector<int> serve_run_loop(HostPlugFrame& frame, std::span<const int> extra, std::chrono::milliseconds max_wait) {
    HostPlugFrame* const one[] = {&frame};
    return serve_run_loops(one, extra, max_wait);
}

}  // namespace vst3host
