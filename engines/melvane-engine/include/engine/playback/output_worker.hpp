#pragma once
// One output stream per running output, opened, owned and dropped by its own
// "audio-core output worker" thread. The starting side waits for the worker's
// ready report (a hand-over: the worker knows whether it was taken) with a
// budget that covers the device work but not the renderer preparation, then
// steers the running renderer through the handles it reported back.
//
// Sections: the seam to the device and the clock; the request and the handle;
// starting; operations on a running output.

#include "audio_device/device/output_format.hpp"
#include "audio_device/device/output_host.hpp"
#include "engine/render/render_pool.hpp"
#include "pcm/audio_buffer.hpp"
#include "playback/audition/audition_renderer.hpp"
#include "playback/effects/track_effects.hpp"
#include "playback/errors/playback_error.hpp"
#include "playback/rendering/studio_renderer.hpp"
#include "playback/rendering/transport.hpp"
#include "playback/silence/silence_schedule.hpp"
#include "sync/channel.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace engine {

// ---- The seam ------------------------------------------------------------

inline constexpr std::chrono::milliseconds kDefaultOutputStartBudget{5000};

// What the playback code reaches the outside through: the device host, the
// clock it reads time from, the start-up budget of every output, and the
// render pool that converts previews to the device rate (none: serially).
// The application passes the PortAudio host, the steady clock and its
// engine's pool; tests pass the null host and a clock of their own. Workers
// share ownership of the host and the pool.
struct PlaybackEnvironment {
    std::shared_ptr<audio_device::OutputHost> host;
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
    std::chrono::milliseconds start_budget = kDefaultOutputStartBudget;
    std::shared_ptr<const RenderPool> conversion_pool = nullptr;
};

// ---- Request and handle --------------------------------------------------

struct OutputRequest {
    std::optional<std::string> device;        // none: the default output device
    std::optional<std::uint32_t> sample_rate;  // the rate to ask the device for, Hz
    std::uint32_t buffer_frames = 512;         // frames per device buffer; 0 asks for 512
    bool promote_realtime = false;             // the callback thread asks for real-time priority
};

// The live variant's renderer input: the players in order, the mix settings
// they start with and the player whose audio can be replaced.
struct LiveOutputInput {
    std::vector<playback::TrackSource> players;
    playback::TransportSettings mix;
    std::uint64_t live_player = 0;
};

// One track of a studio output.
struct PlaybackTrack {
    std::string name;
    float gain = 1.0f;  // linear, 0..4
    playback::TrackSource source;
    std::optional<playback::TrackEffectsSettings> effects;  // none: no effects
};

// The studio variant's renderer input. The track gains of `transport` are
// those of the tracks.
struct StudioOutputInput {
    std::vector<PlaybackTrack> tracks;
    playback::TransportSettings transport;
    std::uint64_t start_frame = 0;
    std::optional<playback::TrackSilenceSchedule> silence;
};

// The stream as the worker opened it.
struct OutputStreamConfig {
    std::string device_label;  // the device's name, else the requested one, else "default"
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 1;
    std::optional<std::uint32_t> buffer_frames;  // none: the device's default buffer
    audio_device::OutputSampleFormat sample_format = audio_device::OutputSampleFormat::F32;
};

struct OutputStop {};

// A running output, owned by the starting thread. Dropping it stops the
// worker and joins it first; the renderer's handles are released after, so
// the stream thread never drops the last reference to a mailbox or buffer.
class OutputHandle {
public:
    OutputHandle(concurrency::Sender<OutputStop> stop, std::thread worker,
                 std::shared_ptr<audio_device::OutputStreamStatus> health, OutputStreamConfig stream,
                 playback::StudioControls controls, std::optional<playback::LiveTrackHandle> live,
                 std::optional<playback::CueHandle> cue);
    OutputHandle(OutputHandle&&) noexcept = default;
    OutputHandle& operator=(OutputHandle&& other) noexcept;
    ~OutputHandle();

    // The fields are in release order, last first: the worker goes before
    // the handles.
    playback::StudioControls controls;
    std::optional<playback::LiveTrackHandle> live;
    std::optional<playback::CueHandle> cue;
    OutputStreamConfig stream;
    std::shared_ptr<audio_device::OutputStreamStatus> health;
    concurrency::Sender<OutputStop> stop;
    std::thread worker;

    // [control-thread] Sends the stop message and joins the worker, once.
    void stop_and_join() noexcept;
};

// The text of a stream health code: 1 "audio output device is no longer
// available", 2 "audio output backend reported a stream error", 3 "audio
// output device is consuming samples without a playback clock", 5 and above
// "audio output stream reported an unknown error"; 0 and 4 none. [any-thread]
std::optional<std::string> stream_health_text(const audio_device::OutputStreamStatus& health);

// ---- Starting --------------------------------------------------------------

// [control-thread] Starts the audition's output and blocks until its stream
// runs or the start fails, at most `env.start_budget` of device work. Errors:
// the worker's (device-layer errors as the PlaybackError case of the same
// name), StreamStartTimeout with the budget, StreamError "could not spawn
// output worker: <text>", "output worker exited before the stream became
// ready", "playback renderer factory never reported back".
[[nodiscard]] std::expected<OutputHandle, playback::PlaybackError> spawn_output_worker(const PlaybackEnvironment& env,
                                                                                  OutputRequest request,
                                                                                  LiveOutputInput input);

// [control-thread] The same for a studio output. Errors as above, and
// InvalidInput "playback needs at least one track" (before any thread
// starts), the preparation's first set-up error, InvalidInput "the playback
// tracks contained no playable samples".
[[nodiscard]] std::expected<OutputHandle, playback::PlaybackError> spawn_studio_output_worker(
    const PlaybackEnvironment& env, OutputRequest request, StudioOutputInput input);

// ---- Operations on a running output [control-thread] ----------------------

// Makes `settings` the renderer's newest mix settings; applied at its next block.
void publish_mix_settings(OutputHandle& handle, playback::TransportSettings settings);

// The renderer continues from `frame` (device clock, capped at 2^64 - 2) at its next block.
void request_output_seek(OutputHandle& handle, std::uint64_t frame) noexcept;

struct OutputStatus {
    std::uint64_t frames_played = 0;  // device clock
    bool rendering = false;           // playing and not at the end
    bool finished = false;            // at the end of what it plays
};

OutputStatus read_output_status(const OutputHandle& handle) noexcept;

// Stops the worker, joins it and releases the handle; the stream is gone
// when it returns.
void stop_output(OutputHandle handle) noexcept;

// Frees, here, the live tracks the renderer handed back.
void reclaim_live_buffers(OutputHandle& handle) noexcept;

// Hands `preview` (at the output rate) to the renderer as the live track.
// Errors: check_preview_channels', InvalidInput "live track sample rate
// differs from the output", StreamError "the live track player has closed".
[[nodiscard]] std::expected<void, playback::PlaybackError> replace_live_track(
    OutputHandle& handle, const playback::PreviewChannels& preview);

// Hands `buffer` to the renderer's cue. Errors: InvalidInput "cue rate
// differs from the output", StreamError "the cue output has closed".
[[nodiscard]] std::expected<void, playback::PlaybackError> configure_cue_output(OutputHandle& handle,
                                                                           std::shared_ptr<const pcm::AudioBuffer> buffer);

// Publishes the empty cue. Error: StreamError "the cue output has closed".
[[nodiscard]] std::expected<void, playback::PlaybackError> clear_cue_output(OutputHandle& handle);

}  // namespace engine
