// A plug-in thread reporting edits and restarts while the host processes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "recorded_calls.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;

TEST(ProcessBlockThreads, EditsAndRestartsFromAnotherThreadDuringBlocks) {
    // Blocks of at most 64 split each 300-frame request into several process calls, giving the
    // other thread more places to interleave.
    HostedProcessor processor = hosted("FixtureGain", 48000.0, 64);
    Vst3IComponentHandler* handler = processor.handler().component_handler();
    std::atomic<bool> done{false};
    std::atomic<bool> started{false};
    std::thread plugin_thread([&] {
        for (std::uint32_t i = 0; !done.load(std::memory_order_acquire); ++i) {
            handler->vtbl->perform_edit(handler, i % 16, 0.5);
            if (i % 8 == 0) {
                handler->vtbl->restart_component(handler,
                                                 VST3_RESTART_LATENCY_CHANGED | VST3_RESTART_MIDI_CC_ASSIGNMENT_CHANGED);
            }
            // Set after the first edit and, as i is 0, the first restart, so the flag checked at
            // the end is raised even if this thread hardly runs again.
            started.store(true, std::memory_order_release);
            std::this_thread::yield();
        }
    });
    while (!started.load(std::memory_order_acquire)) std::this_thread::yield();
    HostAudio audio(300);
    std::size_t processed = 0;
    for (int block = 0; block < 200; ++block) {
        // Failures are counted, not asserted: an early return would destroy a joinable std::thread
        // and terminate the program.
        if (process_block(processor, 300, audio.view(), {}).has_value()) ++processed;
    }
    // Must precede join, or the loop never ends.
    done.store(true, std::memory_order_release);
    plugin_thread.join();
    EXPECT_EQ(processed, 200u) << "neither edits nor these restarts stop realtime blocks";
    EXPECT_NE(processor.handler().restart_flags() & VST3_RESTART_LATENCY_CHANGED, 0u);
}

}  // namespace
}  // namespace vst3host
