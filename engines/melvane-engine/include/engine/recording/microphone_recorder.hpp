#pragma once
// Recording a take from the default microphone into a 32-bit float WAV file
// while the UI shows its progress. One recorder per application; one
// recording at a time, on the worker thread "melvane-mic".
//
// The status is written by the worker after every packet and by start and
// stop, and read by the UI thread every frame, all under one lock; a holder
// that threw marks it poisoned (writers then skip, readers see an empty
// status).

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "capture/capture_backend.hpp"
#include "capture/capture_session.hpp"
#include "engine/playback/repaint_callback.hpp"
#include "engine/render/render_pool.hpp"
#include "engine/service/engine_fault.hpp"

namespace engine {

struct RecorderStatus {
    std::optional<std::string> message;  // the runtime fault that ended the last recording
    double recorded_seconds = 0.0;       // length of the take so far
    float peak = 0.0f;                   // largest |mono sample| of the last packet, 0..1
    std::uint32_t sample_rate = 0;       // Hz, the take's rate
    bool active = false;                 // a recording runs
};

// The status behind its lock, shared with the worker.
struct RecorderStatusCell {
    std::mutex lock;
    RecorderStatus status;
    bool poisoned = false;
};

// A finished recording: the written take, no take (nothing recorded, or 255
// frames or fewer), or the fault that ended it.
using RecordingOutcome = std::expected<std::optional<std::filesystem::path>, EngineFault>;

// What the worker leaves for whoever joins it.
struct RecorderWorkerResult {
    std::atomic<bool> finished{false};
    bool panicked = false;
    RecordingOutcome outcome;
};

class MicrophoneRecorder {
public:
    MicrophoneRecorder() = default;
    MicrophoneRecorder(MicrophoneRecorder&&) noexcept = default;
    MicrophoneRecorder& operator=(MicrophoneRecorder&&) = delete;
    // drop_microphone_recorder: a running recording is stopped and its take discarded.
    ~MicrophoneRecorder();

    struct Worker {
        std::shared_ptr<std::atomic<bool>> stop;
        std::thread thread;
        std::shared_ptr<RecorderWorkerResult> result;
    };

    std::shared_ptr<RecorderStatusCell> status = std::make_shared<RecorderStatusCell>();
    std::optional<Worker> worker;
    // Converts a run captured at another rate to the take's (none: serially);
    // a worker keeps its own share.
    std::shared_ptr<const RenderPool> conversion_pool;
};

// The capture request of every recording: the default microphone, a queue of
// 128 events (the system-capture fields do not apply to a microphone).
capture::CaptureConfig recording_capture_config();

// [ui-thread] A recorder with no message, 0 s, peak 0, rate 0, inactive.
MicrophoneRecorder create_recorder_state();

// [ui-thread] Starts recording into `take_path` (never replaced when it
// exists) under `consent`, which the application makes only from the user's
// own record action. A finished recording is collected and discarded first,
// and a worker still finishing its file is joined. Errors (InvalidInput):
// "microphone recording is already active"; the consent's, the back end's and
// the session's texts; "could not spawn capture worker: <text>".
[[nodiscard]] std::expected<void, EngineFault> start_microphone_recording(
    MicrophoneRecorder& recorder, std::filesystem::path take_path, RepaintCallback repaint,
    const capture::CaptureConsent& consent, capture::CaptureBackend& backend);

// [ui-thread] The same on the PulseAudio back end.
[[nodiscard]] std::expected<void, EngineFault> start_microphone_recording(MicrophoneRecorder& recorder,
                                                                        std::filesystem::path take_path,
                                                                        RepaintCallback repaint,
                                                                        const capture::CaptureConsent& consent);

// [ui-thread] Sets the stop flag, joins the worker (blocks until its file is
// written) and returns its outcome; no worker gives no take. A worker that
// threw gives InvalidInput "microphone capture worker panicked". Afterwards
// the status is inactive with peak 0.
RecordingOutcome stop_microphone_recording(MicrophoneRecorder& recorder);

// [ui-thread] The outcome of a recording whose worker has ended by itself;
// none while it runs or without one. Called every frame.
std::optional<RecordingOutcome> end_microphone_recording(MicrophoneRecorder& recorder);

// [any-thread] A copy of the status; an empty one when the lock is poisoned.
RecorderStatus read_recording_status(const MicrophoneRecorder& recorder);

// [ui-thread] A worker exists, has not finished, and the status says active.
bool is_microphone_recording(const MicrophoneRecorder& recorder);

// [ui-thread] Stops a running recording and discards its take.
void drop_microphone_recorder(MicrophoneRecorder& recorder);

// [worker-thread] The body of "melvane-mic": drains `session` every 45 ms at
// most, mixes each packet to mono (finite samples summed, divided by the
// channel count), keeps the take at its first packet's rate (packets at
// another rate are converted to it), stops by itself at 10 minutes, then ends
// the session and writes the take (more than 255 frames) as a float WAV.
// Runs of another rate are converted in ordered blocks on `conversion_pool`
// when given.
RecordingOutcome run_microphone_capture_worker(capture::CaptureSession session, std::filesystem::path take_path,
                                               std::shared_ptr<std::atomic<bool>> stop,
                                               std::shared_ptr<RecorderStatusCell> status, RepaintCallback repaint,
                                               const RenderPool* conversion_pool = nullptr);

}  // namespace engine
