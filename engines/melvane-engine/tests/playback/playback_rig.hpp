#pragma once
// A controller driven command by command on the test's thread, over the null
// host at the step pace and a test clock.

#include "engine/playback/playback_controller.hpp"

#include "playback/playback_fixtures.hpp"

#include <atomic>
#include <memory>

namespace engine::testing {

struct PlaybackRig {
    explicit PlaybackRig(audio_device::NullHostConfig config = device_at(48000))
        : host(std::make_shared<ProbeHost>(std::move(config))), state(environment_of(host, clock)) {}

    bool send(PlaybackCommand::LoadPreview command) { return send(PlaybackCommand{std::move(command)}); }
    bool send(PlaybackCommand command) {
        return handle_playback_command(state, std::move(command), preview_loaded, status, repaint);
    }
    void publish() { publish_playback_status(state, status, repaint); }
    PlaybackStatus read() {
        std::lock_guard guard(status.lock);
        return status.status;
    }
    // Loads `corrected` with an original of the same length and rate.
    void load(std::shared_ptr<const pcm::AudioBuffer> corrected, std::uint64_t revision = 1) {
        auto original = shared(stereo_render(corrected->frame_count(), corrected->sample_rate, 97.0));
        send(PlaybackCommand::LoadPreview{revision, preview(original), preview(corrected)});
    }
    OutputStatus output() const { return read_output_status(state.audition->output); }

    TestClock clock;
    std::shared_ptr<ProbeHost> host;
    SharedPlaybackStatus status;
    std::atomic<bool> preview_loaded{false};
    std::shared_ptr<std::atomic<int>> repaints = std::make_shared<std::atomic<int>>(0);
    RepaintCallback repaint = [count = repaints] { count->fetch_add(1); };
    PlaybackControllerState state;
};

}  // namespace engine::testing
