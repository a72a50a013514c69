// The microphone recorder: start, the worker body, stop, collection and the
// status.
//
// Sections: status access; the worker body; start; stop, collection, queries.

#include "engine/recording/microphone_recorder.hpp"

#include <cmath>
#include <system_error>

#include "capture/pulse_backend.hpp"
#include "codec/audio_export.hpp"
#include "engine/recording/capture_packets.hpp"
#include "platform/threads.hpp"
#include "take_buffer.hpp"

namespace engine {

namespace {

using namespace std::chrono_literals;

constexpr const char* kWorkerThreadName = "melvane-mic";
// Longest single wait for an event, and so roughly how long a stop request can go unnoticed while
// no packets arrive.
constexpr auto kEventWait = 45ms;
// Used until a packet brings a rate other than zero.
constexpr std::uint32_t kDefaultRate = 48000;
// Shorter takes are dropped without writing a file. At 48000 Hz this is about 5.3 ms.
constexpr std::uint64_t kShortestTakeFrames = 256;

// ---- Status access ---------------------------------------------------------

// Runs `change` on the status unless the lock is poisoned; a throwing
// change poisons it.
template <class Change>
void update_status(RecorderStatusCell& cell, Change change) {
    std::lock_guard guard(cell.lock);
    // Once poisoned, the cell ignores later changes and read_recording_status returns default
    // values.
    if (cell.poisoned) return;
    try {
        change(cell.status);
    } catch (...) {
        cell.poisoned = true;
        throw;
    }
}

// Leaves the rate, the recorded length and any message as they were, so they can still be read
// after the take ends.
void mark_inactive(RecorderStatusCell& cell) {
    update_status(cell, [](RecorderStatus& s) {
        s.active = false;
        s.peak = 0.0f;
    });
}

// ---- The worker body -------------------------------------------------------

// One mono sample per whole frame: the finite samples summed, divided by the
// channel count, clamped to [-1, 1].
std::vector<float> mix_to_mono(const std::vector<float>& samples, std::uint16_t channels) {
    // Zero channels are treated as one to avoid dividing by zero. Samples that do not fill a frame
    // are left out: 7 samples in 2 channels give 3 frames.
    const std::size_t count = channels == 0 ? 1 : channels;
    std::vector<float> mono(samples.size() / count);
    for (std::size_t frame = 0; frame < mono.size(); ++frame) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < count; ++c) {
            const float s = samples[frame * count + c];
            // A sample that is not finite adds nothing but still counts in the division, so 0.8
            // beside a NaN gives 0.4.
            if (std::isfinite(s)) sum += s;
        }
        mono[frame] = std::fmin(1.0f, std::fmax(-1.0f, sum / static_cast<float>(count)));
    }
    return mono;
}

}  // namespace

// Runs the whole take on the worker thread: gathers packets until a stop, a fault, the end of the
// capture or a full buffer, then writes the file. Returns the path of the written file, an empty
// value for a take that is too short, or a fault. The status is marked inactive before each of
// these returns.
RecordingOutcome run_microphone_capture_worker(capture::CaptureSession session, std::filesystem::path take_path,
                                               std::shared_ptr<std::atomic<bool>> stop,
                                               std::shared_ptr<RecorderStatusCell> status, RepaintCallback repaint,
                                               const RenderPool* conversion_pool) {
    std::optional<std::string> fault;
    std::optional<EngineFault> take_fault;
    TakeBuffer take(conversion_pool);
    std::uint32_t rate = kDefaultRate;
    while (!stop->load()) {
        // Looked at before each wait, so a reported fault ends the take without first working
        // through the packets still queued.
        if (auto notice = take_capture_notice(session)) {
            fault = std::move(notice->message);
            break;
        }
        CaptureReceipt receipt = receive_capture_packet(session, kEventWait);
        if (std::holds_alternative<CaptureWaitTimedOut>(receipt)) continue;
        if (auto* ended = std::get_if<CaptureEnded>(&receipt)) {
            fault = std::move(ended->message);
            break;
        }
        auto& packet = std::get<CapturedSamples>(receipt);
        // A packet without a rate keeps the last known one.
        if (packet.sample_rate != 0) rate = packet.sample_rate;
        const std::vector<float> mono = mix_to_mono(packet.samples, packet.channels);
        auto taken = take.append(mono, rate);
        if (!taken) {
            // Kept apart from a capture fault: this one is returned to the caller but is not
            // written to the status message.
            take_fault = std::move(taken.error());
            break;
        }
        float peak = 0.0f;
        // Covers only the frames the buffer accepted from this packet, so it is a current level
        // and not the peak of the take.
        for (std::size_t i = 0; i < *taken; ++i) peak = std::fmax(peak, std::fabs(mono[i]));
        // Uses the same flag as an outside stop request. The loop ends at its next test, after the
        // status has been updated for this last packet.
        if (take.full()) stop->store(true);
        update_status(*status, [&](RecorderStatus& s) {
            s.sample_rate = take.rate();
            // Frames and rate both come from the buffer so that they belong together: 96000 frames
            // at 48000 Hz are 2 seconds.
            s.recorded_seconds = static_cast<double>(take.frames()) / take.rate();
            s.peak = peak;
        });
        // Called from the worker thread after the status lock is released, so the callback can
        // read the status.
        if (repaint) repaint();
    }
    (void)capture::end_capture_continuation(session);

    // A capture fault returns before the take is finished, so the frames gathered so far are not
    // written.
    if (fault) {
        update_status(*status, [&](RecorderStatus& s) {
            s.active = false;
            s.peak = 0.0f;
            // Copied, because the text is moved into the returned fault below.
            s.message = *fault;
        });
        if (repaint) repaint();
        return std::unexpected(EngineFault::invalid_input(std::move(*fault)));
    }
    // The buffer is finished only if no append failed.
    auto finished = take_fault ? std::expected<pcm::AudioBuffer, EngineFault>(std::unexpected(std::move(*take_fault)))
                               : take.finish();
    if (!finished) {
        mark_inactive(*status);
        return std::unexpected(std::move(finished.error()));
    }
    // 255 frames are dropped and 256 are kept. The empty result means there was nothing worth
    // saving, not an error.
    if (finished->frame_count() < kShortestTakeFrames) {
        mark_inactive(*status);
        if (repaint) repaint();
        return std::nullopt;
    }
    const codec::AudioExportTarget target{take_path, codec::AudioEncoding::WavFloat, 0, codec::NoDither{}};
    // Gets a fresh cancel token, so a stop request ends the recording but does not interrupt the
    // writing of the file.
    auto written = codec::write_audio_file(target, *finished, false, concurrency::new_cancel_token(), {});
    // The status stays active until the write has returned, whether it worked or not.
    mark_inactive(*status);
    if (!written) return std::unexpected(to_engine_fault(std::move(written.error())));
    if (repaint) repaint();
    return take_path;
}

// ---- Start -----------------------------------------------------------------

capture::CaptureConfig recording_capture_config() {
    capture::CaptureConfig config;
    config.event_queue_capacity = 128;
    config.sample_rate = 48000;
    config.buffer_frames = 0;
    // The worker mixes the two channels down to one.
    config.channels = 2;
    config.exclude_own_process = 1;
    config.sources = capture::kMicrophoneSourceBit;
    return config;
}

MicrophoneRecorder create_recorder_state() { return MicrophoneRecorder{}; }

// Collects a finished worker, refuses if one is still recording, then checks authorization and
// consent, opens the session and starts the thread. The outcome of an earlier take is discarded on
// the way, so a caller who wants it must collect it before starting again. The recorder gets a new
// worker only when all steps have succeeded.
std::expected<void, EngineFault> start_microphone_recording(MicrophoneRecorder& recorder,
                                                           std::filesystem::path take_path, RepaintCallback repaint,
                                                           const capture::CaptureConsent& consent,
                                                           capture::CaptureBackend& backend) {
    constexpr auto mic = capture::CaptureSourceKind::Microphone;
    (void)end_microphone_recording(recorder);
    if (is_microphone_recording(recorder)) {
        return std::unexpected(EngineFault::invalid_input("microphone recording is already active"));
    }
    // A worker that is no longer active is finishing its file: wait for it.
    if (recorder.worker) (void)stop_microphone_recording(recorder);

    auto state = backend.authorization_state(mic);
    if (!state) return std::unexpected(EngineFault::invalid_input(state.error().message()));
    if (*state != capture::AuthorizationState::Authorized) {
        // The answer is not awaited: the session's own check decides.
        auto asked = backend.request_capture_authorization(mic);
        if (!asked) return std::unexpected(EngineFault::invalid_input(asked.error().message()));
    }
    if (consent.disclosed == 0) {
        return std::unexpected(EngineFault::invalid_input(
            capture::PlatformAudioError::invalid_input("capture consent must disclose at least one track").message()));
    }
    // Opened on the caller's thread, so a failure is returned from here directly. The session then
    // moves into the worker.
    auto session = capture::open_capture_session(recording_capture_config(), consent, backend);
    if (!session) return std::unexpected(EngineFault::invalid_input(session.error().error.message()));

    // Must come before the thread starts, or this reset could overwrite the worker's first update.
    // It also clears the message and length of the previous take.
    update_status(*recorder.status, [](RecorderStatus& s) { s = RecorderStatus{std::nullopt, 0.0, 0.0f, 48000, true}; });
    if (repaint) repaint();

    // The flag and the result are shared by the recorder and the thread. The thread captures no
    // reference to the recorder itself.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<RecorderWorkerResult>();
    std::thread thread;
    try {
        // The captured pool keeps the object alive while the worker uses the raw pointer. The
        // lambda is mutable because the session, path and callback are moved out of it.
        thread = std::thread([session = std::move(*session), path = std::move(take_path), stop, status = recorder.status,
                              repaint, result, pool = recorder.conversion_pool]() mutable {
            (void)platform::set_current_thread_name(kWorkerThreadName);
            try {
                result->outcome = run_microphone_capture_worker(std::move(session), std::move(path), stop, status,
                                                                std::move(repaint), pool.get());
            } catch (...) {
                // An exception leaving the thread function would end the process through
                // std::terminate. It is noted here and turned into a fault by
                // stop_microphone_recording.
                result->panicked = true;
            }
            // Must be the last write to the result. The release pairs with the acquire loads, so
            // whoever sees the flag set also sees the outcome.
            result->finished.store(true, std::memory_order_release);
        });
    } catch (const std::system_error& e) {
        // Takes back the active status set above, since no worker will do it.
        mark_inactive(*recorder.status);
        return std::unexpected(EngineFault::invalid_input("could not spawn capture worker: " + e.code().message()));
    }
    recorder.worker = MicrophoneRecorder::Worker{std::move(stop), std::move(thread), std::move(result)};
    return {};
}

std::expected<void, EngineFault> start_microphone_recording(MicrophoneRecorder& recorder,
                                                           std::filesystem::path take_path, RepaintCallback repaint,
                                                           const capture::CaptureConsent& consent) {
    return start_microphone_recording(recorder, std::move(take_path), std::move(repaint), consent,
                                      *capture::pulse_capture_backend());
}

// ---- Stop, collection, queries ---------------------------------------------

RecordingOutcome stop_microphone_recording(MicrophoneRecorder& recorder) {
    // Without a worker the answer is the same empty value as for a take that was too short, so a
    // second stop does no harm.
    if (!recorder.worker) return std::nullopt;
    MicrophoneRecorder::Worker worker = std::move(*recorder.worker);
    recorder.worker.reset();
    // Set before the join, which could otherwise wait until the capture ends by itself or the
    // buffer is full.
    worker.stop->store(true);
    // Blocks until the worker has written its file. The join also makes the worker's writes
    // visible, so the result can be read without further locking.
    if (worker.thread.joinable()) worker.thread.join();
    RecordingOutcome outcome = worker.result->panicked
                                   ? RecordingOutcome(std::unexpected(
                                         EngineFault::invalid_input("microphone capture worker panicked")))
                                   : std::move(worker.result->outcome);
    // Needed for a worker that threw before it could mark the status itself.
    mark_inactive(*recorder.status);
    return outcome;
}

// Can be polled, since it does not wait for a running take. An empty outer value means nothing is
// ready, while an outcome that is itself empty means a finished take was too short.
std::optional<RecordingOutcome> end_microphone_recording(MicrophoneRecorder& recorder) {
    if (!recorder.worker || !recorder.worker->result->finished.load(std::memory_order_acquire)) return std::nullopt;
    return stop_microphone_recording(recorder);
}

// Returns a copy made under the lock, so the fields belong to the same update.
RecorderStatus read_recording_status(const MicrophoneRecorder& recorder) {
    std::lock_guard guard(recorder.status->lock);
    if (recorder.status->poisoned) return RecorderStatus{};
    return recorder.status->status;
}

// Turns false as soon as the worker marks the status inactive, even if its thread has not quite
// ended. The thread must therefore still be joined before a new start.
bool is_microphone_recording(const MicrophoneRecorder& recorder) {
    if (!recorder.worker || recorder.worker->result->finished.load(std::memory_order_acquire)) return false;
    return read_recording_status(recorder).active;
}

// Waits for the worker and ignores its outcome, but a file it has written stays on disk.
void drop_microphone_recorder(MicrophoneRecorder& recorder) { (void)stop_microphone_recording(recorder); }

// The worker must be joined here, because destroying a joinable std::thread calls std::terminate.
// A recorder with a null status is skipped, as stopping ends by updating that status.
MicrophoneRecorder::~MicrophoneRecorder() {
    if (status) drop_microphone_recorder(*this);
}

}  // namespace engine
