#pragma once
// Serving the IRunLoop of an editor's HostPlugFrame on its owner's thread.

#include <chrono>
#include <span>
#include <vector>

#include "vst3host/com/plug_frame.hpp"

namespace vst3host {

// [frame owner's thread] Runs the frame's due timers, then waits at most
// `max_wait` (less when a timer falls due sooner) until `extra` or a
// descriptor registered with the frame is readable, and calls the handlers
// of the registered ones that are. Answers the descriptors of `extra` that
// are readable.
std::vector<int> serve_run_loop(HostPlugFrame& frame, std::span<const int> extra, std::chrono::milliseconds max_wait);

// [frames' owner thread] The same for several frames at once (the editors of
// one host process), in one wait: each frame's due timers, then the
// descriptors of all of them and of `extra`.
std::vector<int> serve_run_loops(std::span<HostPlugFrame* const> frames, std::span<const int> extra,
                                 std::chrono::milliseconds max_wait);

}  // namespace vst3host
