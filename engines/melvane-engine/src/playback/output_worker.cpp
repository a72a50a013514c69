/*
 * Runs an audio output stream on its own thread and hands the caller a handle to control it. The
 * starting side makes the channels, launches the worker and waits for its startup report within a
 * time budget. The worker opens the device, prepares the renderer, starts the stream, reports,
 * then holds the stream until told to stop. Live and studio output share this sequence and differ
 * in the renderer and in how its controls travel back. The handle owns the thread, so dropping it
 * stops the stream and waits for the worker to end.
 */
#include "engine/playback/output_worker.hpp"

#include "audio_device/callback/output_callback.hpp"
#include "audio_device/device/output_device.hpp"
#include "playback/output/output_startup.hpp"
#include "playback/tracks/shared_pcm_source.hpp"
#include "platform/threads.hpp"

#include <algorithm>
#include <system_error>
#include <utility>
#include <variant>

namespace engine {

// Both renderers run in the output data callback.
static_assert(audio_device::BlockRenderer<playback::AuditionRenderer>);
static_assert(audio_device::BlockRenderer<playback::StudioRenderer>);

namespace {

using playback::PlaybackError;
using playback::StartupMessage;

constexpr const char* kWorkerThreadName = "audio-core output worker";
// Room for a few messages lets a stop be sent while the worker is still busy starting, without
// waiting for it to listen.
constexpr std::size_t kStopChannelCapacity = 4;

PlaybackError stream_error(std::string text) { return PlaybackError{PlaybackError::StreamError{std::move(text)}}; }

PlaybackError invalid_input(std::string text) { return PlaybackError{PlaybackError::InvalidInput{std::move(text)}}; }

PlaybackError no_host() { return PlaybackError{PlaybackError::BackendUnavailable{"no audio output host"}}; }

// A device-layer error as the playback case of the same name.
PlaybackError from_device_error(audio_device::AudioDeviceError error) {
    using E = audio_device::AudioDeviceError;
    // The error is taken by value so its text can be moved out. The last branch takes whatever is
    // not matched before it and reads timeout_ms, so a new error case without that field will not
    // compile until it gets a branch.
    return std::visit(
        [](auto& e) -> PlaybackError {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, E::DeviceError>) {
                return PlaybackError{PlaybackError::DeviceError{std::move(e.text)}};
            } else if constexpr (std::is_same_v<T, E::StreamError>) {
                return PlaybackError{PlaybackError::StreamError{std::move(e.text)}};
            } else {
                return PlaybackError{PlaybackError::StreamStartTimeout{e.timeout_ms}};
            }
        },
        error.value);
}

// What the worker leaves for the starting side besides the stream format;
// written before the ready report, read after it was taken.
struct WorkerReport {
    std::string device_label;
};

// The worker's side of one start, moved into its thread. The stream status and the report are
// shared with the starting side; the startup sender and stop receiver belong to the worker alone.
struct WorkerEnds {
    playback::StartupSender startup;
    concurrency::Receiver<OutputStop> stop;
    std::shared_ptr<audio_device::OutputStreamStatus> health;
    std::shared_ptr<WorkerReport> report;
};

// The send result is ignored because the starter may have run out of time and left, and then
// nobody is there to tell.
void report_failure(playback::StartupSender& startup, PlaybackError error) {
    (void)startup.send(StartupMessage{StartupMessage::StreamFailed{std::move(error)}});
}

// The device work around the renderer preparation, in the order of use:
// device, label, format and buffer size, preparation, the fixed-buffer build
// then the default-buffer one, start, ready report, and the wait for stop.
template <class Renderer, class Prepare>
void run_worker_body(audio_device::OutputHost& host, const OutputRequest& request, WorkerEnds ends, Prepare prepare) {
    (void)platform::set_current_thread_name(kWorkerThreadName);
    // Device work stays on this thread, from choosing the device to closing the stream. Any
    // failure up to the start is reported once and ends the body.
    auto device = audio_device::select_output_device(host, request.device);
    if (!device) return report_failure(ends.startup, from_device_error(std::move(device.error())));
    ends.report->device_label = audio_device::output_device_label(host, *device, request.device);
    // The format may carry another rate than the one requested. From here on only the format's
    // rate is used, for the renderer as well as the stream.
    auto format = audio_device::default_output_config(host, *device, request.sample_rate);
    if (!format) return report_failure(ends.startup, from_device_error(std::move(format.error())));
    const std::uint32_t frames = audio_device::choose_output_buffer_frames(request.buffer_frames, format->buffer_range);
    // A reported channel count of zero is raised to one.
    const std::uint16_t channels = std::max<std::uint16_t>(format->channels, 1);

    // The renderer is complete before a stream exists, so the callback never meets a half-prepared
    // one.
    std::expected<Renderer, PlaybackError> renderer = prepare(ends.startup, format->sample_rate);
    if (!renderer) return report_failure(ends.startup, std::move(renderer.error()));

    // The format is tested as a number, so a value beyond the known formats fails here instead of
    // reaching the build for that format.
    if (static_cast<std::uint8_t>(format->sample_format) >= audio_device::kOutputSampleFormatCount) {
        return report_failure(ends.startup,
                              from_device_error(audio_device::unsupported_sample_format(format->sample_format)));
    }
    // The renderer is moved into a shared cell once, so a failed first build does not lose it and
    // the second attempt can use the same cell.
    auto cell = std::make_shared<audio_device::CallbackStateCell<Renderer>>(audio_device::new_output_callback_state(
        std::move(*renderer), channels, format->sample_rate, frames, request.promote_realtime));
    audio_device::StreamConfig config{channels, format->sample_rate, frames};
    auto stream = audio_device::build_output_stream_for_format<Renderer>(host, *device, config, format->sample_format,
                                                                         cell, ends.health);
    if (!stream) {
        // The second attempt leaves the buffer size to the backend, for devices that refuse a
        // fixed one.
        config.buffer_frames.reset();
        auto fallback = audio_device::build_output_stream_for_format<Renderer>(host, *device, config,
                                                                               format->sample_format, cell, ends.health);
        if (!fallback) {
            // Carries both errors, so the reason the fixed size failed is not lost.
            return report_failure(ends.startup,
                                  from_device_error(audio_device::both_builds_failed(stream.error(), fallback.error())));
        }
        stream = std::move(fallback);
    }
    cell.reset();  // the stream holds it now
    if (auto started = audio_device::start_output_stream(**stream); !started) {
        // The stream is closed before the failure is reported.
        stream->reset();
        return report_failure(ends.startup, from_device_error(std::move(started.error())));
    }
    // The buffer size comes from the config that was actually built. After the fallback it is
    // empty, so no fixed size is claimed.
    playback::OutputStreamDescription description{channels, format->sample_rate,
                                                  static_cast<std::uint8_t>(format->sample_format),
                                                  config.buffer_frames};
    // A report that is not taken means the starter has given up. The wait is then skipped and the
    // stream closes at once, so no sound goes on without an owner.
    const bool taken = concurrency::send_startup_report(
        std::move(ends.startup), StartupMessage{StartupMessage::StreamReady{description}});
    // Taken: play until a stop message comes or the stop channel closes.
    if (taken) (void)ends.stop.recv();
    // Closed explicitly here on the worker thread, before a join on it can return.
    stream->reset();
}

// The lambda moves the players, mix and reply sender out of its captures, so it can run only once,
// which is what run_worker_body does. Capturing by reference works because that call returns
// before these locals end.
void run_live_output_worker(audio_device::OutputHost& host, const OutputRequest& request, LiveOutputInput input,
                            concurrency::Sender<playback::AuditionReply> reply, WorkerEnds ends) {
    run_worker_body<playback::AuditionRenderer>(
        host, request, std::move(ends), [&](playback::StartupSender& startup, std::uint32_t rate) {
            playback::AuditionRequest audition{std::move(input.players), input.live_player, 0.0, std::move(input.mix),
                                               std::move(reply), rate};
            return playback::prepare_live_output(startup, std::move(audition));
        });
}

// As in the live case, preparation runs once with the device's actual rate. Results come back
// through the shared slot rather than a channel.
void run_output_worker(audio_device::OutputHost& host, const OutputRequest& request, StudioOutputInput input,
                       std::shared_ptr<playback::StudioReportSlot> slot, WorkerEnds ends) {
    run_worker_body<playback::StudioRenderer>(
        host, request, std::move(ends), [&](playback::StartupSender& startup, std::uint32_t rate) {
            playback::StudioRequest studio;
            studio.start_frame = input.start_frame;
            studio.transport = std::move(input.transport);
            studio.silence = std::move(input.silence);
            studio.output_rate = rate;
            studio.report_slot = std::move(slot);
            // Sources and effects are split into two lists that must stay in the same order, so
            // that index i means one track in both. The gains set by spawn_studio_output_worker
            // follow that order too.
            for (PlaybackTrack& track : input.tracks) {
                studio.sources.push_back(std::move(track.source));
                studio.track_effects.push_back(std::move(track.effects));
            }
            return playback::prepare_studio_output(startup, std::move(studio));
        });
}

// The channels of one start, and the thread once it runs.
struct Start {
    // With no room to store a report, the ready message cannot sit unread after the starter has
    // left.
    std::pair<playback::StartupSender, playback::StartupReceiver> startup =
        concurrency::make_bounded_channel<StartupMessage>(0);
    std::pair<concurrency::Sender<OutputStop>, concurrency::Receiver<OutputStop>> stop =
        concurrency::make_bounded_channel<OutputStop>(kStopChannelCapacity);
    std::shared_ptr<audio_device::OutputStreamStatus> health = std::make_shared<audio_device::OutputStreamStatus>();
    std::shared_ptr<WorkerReport> report = std::make_shared<WorkerReport>();
    // Destroying a joinable std::thread ends the program, so after a successful launch every path
    // must join it, detach it or move it into an OutputHandle.
    std::thread worker;

    // May be called once per start, since it moves the startup sender and the stop receiver out.
    // The shared pointers are copied, which lets the starter read them later.
    WorkerEnds worker_ends() {
        return WorkerEnds{std::move(startup.first), std::move(stop.second), health, report};
    }

    // For a start that reached the ready report and then proved unusable. The stream is running by
    // then, so the worker has to be told to stop or the join would not return.
    void stop_and_join() {
        (void)stop.first.send(OutputStop{});
        if (worker.joinable()) worker.join();
    }
};

template <class Body>
std::expected<void, PlaybackError> launch(Start& start, Body body) {
    try {
        // std::thread throws when the system cannot create a thread. The member then stays empty
        // and there is nothing to join.
        start.worker = std::thread(std::move(body));
    } catch (const std::system_error& e) {
        return std::unexpected(stream_error(std::string("could not spawn output worker: ") + e.code().message()));
    }
    return {};
}

// Waits for the ready report; on any failure the worker is joined, or
// released when the budget ran out.
std::expected<playback::OutputStreamDescription, PlaybackError> await_ready(Start& start,
                                                                            std::chrono::milliseconds budget) {
    auto message = playback::wait_for_output_startup(start.startup.second, budget);
    if (!message) {
        // When the budget runs out the worker may be stuck in a device call, and joining would
        // block the caller for as long. It is let go instead, which works because its closure owns
        // what it uses; a late ready report is not taken and the stream closes. Other errors mean
        // it can be joined.
        if (std::holds_alternative<PlaybackError::StreamStartTimeout>(message.error().value)) {
            start.worker.detach();
        } else {
            start.worker.join();
        }
        return std::unexpected(std::move(message.error()));
    }
    if (auto* failed = std::get_if<StartupMessage::StreamFailed>(&message->value)) {
        // A worker that reported failure is on its way out without waiting for a stop message, so
        // the join needs none.
        start.worker.join();
        return std::unexpected(std::move(failed->error));
    }
    return std::get<StartupMessage::StreamReady>(message->value).stream;
}

// Call only after the ready report was received, as the worker writes the label before sending it.
OutputStreamConfig config_of(const playback::OutputStreamDescription& stream, const WorkerReport& report) {
    return OutputStreamConfig{report.device_label, stream.sample_rate, stream.channels, stream.buffer_frames,
                              static_cast<audio_device::OutputSampleFormat>(stream.sample_format)};
}

}  // namespace

// Takes over a running worker along with the sender that stops it. Studio output passes neither a
// live track nor a cue.
OutputHandle::OutputHandle(concurrency::Sender<OutputStop> stop, std::thread worker,
                           std::shared_ptr<audio_device::OutputStreamStatus> health, OutputStreamConfig stream,
                           playback::StudioControls controls, std::optional<playback::LiveTrackHandle> live,
                           std::optional<playback::CueHandle> cue)
    : controls(std::move(controls)), live(std::move(live)), cue(std::move(cue)), stream(std::move(stream)),
      health(std::move(health)), stop(std::move(stop)), worker(std::move(worker)) {}

// The current worker is stopped first, because assigning over a joinable std::thread ends the
// program. Afterwards the other handle has no thread, so its destructor does nothing.
OutputHandle& OutputHandle::operator=(OutputHandle&& other) noexcept {
    if (this == &other) return *this;
    stop_and_join();
    controls = std::move(other.controls);
    live = std::move(other.live);
    cue = std::move(other.cue);
    stream = std::move(other.stream);
    health = std::move(other.health);
    stop = std::move(other.stop);
    worker = std::move(other.worker);
    return *this;
}

// Blocks until the worker has closed its stream and ended.
OutputHandle::~OutputHandle() { stop_and_join(); }

void OutputHandle::stop_and_join() noexcept {
    // True for a handle that was moved from or already stopped, so repeated calls do nothing.
    if (!worker.joinable()) return;
    (void)stop.send(OutputStop{});
    // A failed send is ignored above: it means the worker no longer listens, and the join still
    // collects it.
    worker.join();
}

// Codes 0 and 4 give no text, so callers can treat an empty result as nothing to show. Codes
// outside the listed ones get a general message rather than being dropped.
std::optional<std::string> stream_health_text(const audio_device::OutputStreamStatus& health) {
    switch (const std::uint8_t code = health.status.load(std::memory_order_acquire)) {
    case 0:
    case 4: return std::nullopt;
    case 1: return "audio output device is no longer available";
    case 2: return "audio output backend reported a stream error";
    case 3: return "audio output device is consuming samples without a playback clock";
    default: (void)code; return "audio output stream reported an unknown error";
    }
}

// Starts live output and returns only when the stream runs or has failed. The renderer's controls,
// live track and cue come back in a reply separate from the startup report.
std::expected<OutputHandle, PlaybackError> spawn_output_worker(const PlaybackEnvironment& env, OutputRequest request,
                                                               LiveOutputInput input) {
    if (!env.host) return std::unexpected(no_host());
    Start start;
    // One slot lets the worker leave its reply while this thread is still waiting for the ready
    // report.
    auto [reply_sender, reply_receiver] = concurrency::make_bounded_channel<playback::AuditionReply>(1);
    // The closure owns its input and channel ends, since the worker can outlive this call after a
    // timeout. It is mutable because the body moves those captures on.
    auto launched = launch(start, [host = env.host, request, input = std::move(input), reply = std::move(reply_sender),
                                   ends = start.worker_ends()]() mutable {
        run_live_output_worker(*host, request, std::move(input), std::move(reply), std::move(ends));
    });
    if (!launched) return std::unexpected(std::move(launched.error()));
    auto ready = await_ready(start, env.start_budget);
    if (!ready) return std::unexpected(std::move(ready.error()));
    // Does not wait: preparation comes before the ready report, so a reply not here by now is not
    // coming.
    auto reply = reply_receiver.try_recv();
    if (!reply) {
        start.stop_and_join();
        return std::unexpected(stream_error("playback renderer factory never reported back"));
    }
    // The stop sender and the thread move into the handle together, which makes it responsible for
    // ending the worker.
    return OutputHandle(std::move(start.stop.first), std::move(start.worker), start.health,
                        config_of(*ready, *start.report), std::move(reply->controls), std::move(reply->live),
                        std::move(reply->cue));
}

// Starts studio output by the same steps as live output, then also inspects the preparation
// report, because the stream can be running although the material is unusable.
std::expected<OutputHandle, PlaybackError> spawn_studio_output_worker(const PlaybackEnvironment& env,
                                                                      OutputRequest request, StudioOutputInput input) {
    if (input.tracks.empty()) return std::unexpected(invalid_input("playback needs at least one track"));
    if (!env.host) return std::unexpected(no_host());
    // Gains the caller put in the transport are discarded and rebuilt from the tracks. Tracks with
    // gains 1.0 and 0.5 give exactly that list, in track order. This must come before the launch,
    // which moves the input away.
    input.transport.track_gains.clear();
    for (const PlaybackTrack& track : input.tracks) input.transport.track_gains.push_back(track.gain);
    Start start;
    // Shared with the worker by a copied pointer, so it stays valid for whichever side finishes
    // last.
    auto slot = std::make_shared<playback::StudioReportSlot>();
    auto launched = launch(start, [host = env.host, request, input = std::move(input), slot,
                                   ends = start.worker_ends()]() mutable {
        run_output_worker(*host, request, std::move(input), std::move(slot), std::move(ends));
    });
    if (!launched) return std::unexpected(std::move(launched.error()));
    auto ready = await_ready(start, env.start_budget);
    if (!ready) return std::unexpected(std::move(ready.error()));
    auto report = playback::take_studio_report(*slot);
    if (!report) {
        start.stop_and_join();
        return std::unexpected(stream_error("playback renderer factory never reported back"));
    }
    // Preparation can fail and still let the stream start, so the ready report alone is no proof
    // of success.
    if (!report->outcome) {
        start.stop_and_join();
        return std::unexpected(std::move(report->outcome.error()));
    }
    // Tracks that hold no frames are refused here rather than returned as a silent output.
    if (report->material_frames == 0) {
        start.stop_and_join();
        return std::unexpected(invalid_input("the playback tracks contained no playable samples"));
    }
    // Without a live track or cue, replacing a track or playing a cue on this handle returns an
    // error, and reclaim_live_buffers does nothing.
    return OutputHandle(std::move(start.stop.first), std::move(start.worker), start.health,
                        config_of(*ready, *start.report), std::move(report->controls), std::nullopt, std::nullopt);
}

// Replaces the settings as a whole. Callers keep their own full copy and change that, since
// nothing is merged here.
void publish_mix_settings(OutputHandle& handle, playback::TransportSettings settings) {
    handle.controls.transport.publish(std::move(settings));
}

// Does nothing when the handle has no shared transport state, as the interface has no way to
// report it.
void request_output_seek(OutputHandle& handle, std::uint64_t frame) noexcept {
    if (handle.controls.shared) playback::request_transport_seek(*handle.controls.shared, frame);
}

// Without shared state the result is a default status instead of an error, so it can be polled at
// any time.
OutputStatus read_output_status(const OutputHandle& handle) noexcept {
    if (!handle.controls.shared) return {};
    const playback::TransportStatus status = playback::read_transport_status(*handle.controls.shared);
    return OutputStatus{status.frame, status.playing, status.ended};
}

// Consumes the handle. Its destructor then finds no joinable thread and returns at once.
void stop_output(OutputHandle handle) noexcept { handle.stop_and_join(); }

// Frees live track buffers the renderer has let go of. It runs on the caller's side, through
// audition polling.
void reclaim_live_buffers(OutputHandle& handle) noexcept {
    if (handle.live) playback::collect_released_live_tracks(*handle.live);
}

// The error covers handles without a live track, such as studio ones. Otherwise the player's own
// result is passed on unchanged.
std::expected<void, PlaybackError> replace_live_track(OutputHandle& handle, const playback::PreviewChannels& preview) {
    if (!handle.live) return std::unexpected(stream_error("the live track player has closed"));
    return playback::replace_live_track(*handle.live, preview);
}

std::expected<void, PlaybackError> configure_cue_output(OutputHandle& handle,
                                                        std::shared_ptr<const pcm::AudioBuffer> buffer) {
    if (!handle.cue) return std::unexpected(stream_error("the cue output has closed"));
    // The cue shares ownership of the buffer, so the caller need not keep it alive while it
    // sounds.
    return playback::configure_cue_output(*handle.cue, playback::make_shared_pcm_source(std::move(buffer)));
}

std::expected<void, PlaybackError> clear_cue_output(OutputHandle& handle) {
    if (!handle.cue) return std::unexpected(stream_error("the cue output has closed"));
    return playback::stop_cue_output(*handle.cue);
}

}  // namespace engine
