#pragma once
// Helpers of the audio link's tests: renders, a readable form of a command,
// and a gate that holds the audio command thread inside its repaint.

#include "app/state/audio/audio_link.hpp"
#include "engine/preview/live_render.hpp"

#include "audio_device/hosts/null_output_host.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include <fmt/format.h>

namespace app::testing {

// A silent stereo render as the render job hands it over: split into its channels.
inline playback::PreviewChannels silent_render(double seconds, std::uint32_t rate = 48000) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    return playback::split_preview_channels(
        pcm::AudioBuffer{pcm::ChannelLayout::stereo(), std::vector<float>(frames * 2, 0.0f), rate, false});
}

// The same as the render job's finished render: a kept preview of revision 1.
inline std::shared_ptr<const engine::LiveRender> silent_live_render(double seconds, std::uint32_t rate = 48000) {
    return std::make_shared<const engine::LiveRender>(engine::LiveRender::holding(silent_render(seconds, rate), 1));
}

inline engine::PlaybackEnvironment null_environment() {
    return engine::PlaybackEnvironment{std::make_shared<audio_device::NullOutputHost>()};
}

inline std::string describe(const engine::PlaybackCommand& command) {
    using C = engine::PlaybackCommand;
    struct Describe {
        std::string operator()(const C::LoadPreview& c) const { return fmt::format("load {}", c.revision); }
        std::string operator()(const C::ReplacePreview& c) const { return fmt::format("replace {}", c.revision); }
        std::string operator()(const C::Resume&) const { return "play"; }
        std::string operator()(const C::PlayFrom& c) const { return fmt::format("play from {}", c.position); }
        std::string operator()(const C::Pause&) const { return "pause"; }
        std::string operator()(const C::Stop&) const { return "stop"; }
        std::string operator()(const C::Seek& c) const { return fmt::format("seek {}", c.position); }
        std::string operator()(const C::SetListenOriginal& c) const {
            return fmt::format("monitor {}", c.listen_original);
        }
        std::string operator()(const C::SetLoop& c) const {
            if (!c.region) return fmt::format("loop {}", c.enabled);
            return fmt::format("loop {} {}-{}", c.enabled, c.region->first, c.region->second);
        }
        std::string operator()(const C::PlayReferenceTone& c) const {
            return fmt::format("tone {} {}", c.pitch, c.concert_a);
        }
        std::string operator()(const C::UnloadPreview&) const { return "unload"; }
        std::string operator()(const C::Shutdown&) const { return "shutdown"; }
    };
    return std::visit(Describe{}, command.value);
}

// Repaints on any thread but the test's own wait here while the gate is closed.
struct RepaintGate {
    std::mutex lock;
    std::condition_variable changed;
    std::thread::id test_thread = std::this_thread::get_id();
    bool closed = false;
    int held = 0;

    void pass() {
        if (std::this_thread::get_id() == test_thread) return;
        std::unique_lock guard(lock);
        if (!closed) return;
        ++held;
        changed.notify_all();
        changed.wait(guard, [&] { return !closed; });
        --held;
    }
    void close() {
        std::lock_guard guard(lock);
        closed = true;
    }
    void open() {
        std::lock_guard guard(lock);
        closed = false;
        changed.notify_all();
    }
    void wait_until_held() {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return held > 0; });
    }
};

}  // namespace app::testing
