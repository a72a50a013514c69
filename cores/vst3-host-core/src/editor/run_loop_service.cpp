#include "vst3host/editor/run_loop_service.hpp"

#include <algorithm>

#include "platform/readiness.hpp"

namespace vst3host {

std::vector<int> serve_run_loop(HostPlugFrame& frame, std::span<const int> extra, std::chrono::milliseconds max_wait) {
    using Clock = HostPlugFrame::Clock;
    const Clock::time_point now = Clock::now();
    auto wait = max_wait;
    if (const auto next_due = frame.dispatch_timers(now)) {
        const auto until_due = std::chrono::ceil<std::chrono::milliseconds>(*next_due - now);
        wait = std::clamp(until_due, std::chrono::milliseconds(0), max_wait);
    }
    std::vector<vst3_file_descriptor> registered = frame.event_descriptors();
    std::sort(registered.begin(), registered.end());
    registered.erase(std::unique(registered.begin(), registered.end()), registered.end());
    std::vector<int> watched(extra.begin(), extra.end());
    watched.insert(watched.end(), registered.begin(), registered.end());
    if (watched.empty()) return {};
    std::vector<int> ready_extra;
    for (const int fd : platform::wait_readable(watched, wait)) {
        if (std::find(extra.begin(), extra.end(), fd) != extra.end()) {
            ready_extra.push_back(fd);
        } else {
            frame.dispatch_descriptor(fd);
        }
    }
    return ready_extra;
}

}  // namespace vst3host
