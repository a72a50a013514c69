#pragma once
// Helpers of the audio link's tests: renders, a readable form of a command,
// and a gate that holds the audio command thread inside its repaint.

#include "app/state/audio/audio_link.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace app::testing {

std::shared_ptr<const pcm::AudioBuffer> silent_render(double seconds, std::uint32_t rate = 48000);

engine::PlaybackEnvironment null_environment();

std::string describe(const engine::PlaybackCommand& command);

// Repaints on any thread but the test's own wait here while the gate is closed.
struct RepaintGate {
    std::mutex lock;
    std::condition_variable changed;
    std::thread::id test_thread = std::this_thread::get_id();
    bool closed = false;
    int held = 0;

    void pass();
    void close();
    void open();
    void wait_until_held();
};

}  // namespace app::testing
