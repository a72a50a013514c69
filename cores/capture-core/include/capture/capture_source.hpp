#pragma once
// A started capture source: its worker thread, the stop queue to it, and the
// platform-neutral start and join. The worker runs open, drain and restart
// over the provider's native stream (capture_stream.hpp).

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "capture/capture_config.hpp"
#include "capture/capture_sink.hpp"
#include "capture/capture_stream.hpp"
#include "capture/platform_audio_error.hpp"
#include "sync/channel.hpp"

namespace capture {

// Deadline of a stop and of a session's end, and the figure their time-out names.
inline constexpr std::chrono::milliseconds kCaptureStopBudget{8000};

struct CaptureStop {};

// The worker thread is "audio-core <label> <kind> capture" ("audio-core
// pulseaudio microphone capture"); the OS keeps 15 bytes of a name, so it is
// given "capture-system" or "capture-mic".
constexpr const char* capture_thread_os_name(CaptureSourceKind kind) {
    return kind == CaptureSourceKind::System ? "capture-system" : "capture-mic";
}

namespace detail {
struct WorkerState;
}

// A start that did not give a running source. `cleanup_unconfirmed`: the
// worker may still hold native resources (it timed out or panicked).
struct StartFailure {
    PlatformAudioError error;
    bool cleanup_unconfirmed = false;
};

class CaptureSource {
public:
    CaptureSource(CaptureSourceKind kind, std::string backend_label, concurrency::Sender<CaptureStop> stop,
                  std::thread worker, std::shared_ptr<detail::WorkerState> state);
    CaptureSource(const CaptureSource&) = delete;
    CaptureSource& operator=(const CaptureSource&) = delete;
    // Closes the stop queue (the worker ends at its next poll) and detaches
    // a worker that was not joined.
    ~CaptureSource();

    CaptureSourceKind kind() const { return kind_; }

    // [owner-thread] Sends one stop message without blocking; later calls do nothing.
    void request_stop();

    // [owner-thread] request_stop, then join_capture_worker with now + 8 s.
    [[nodiscard]] std::expected<void, PlatformAudioError> stop();

private:
    friend std::expected<void, PlatformAudioError> join_capture_worker(CaptureSource& source,
                                                                    std::chrono::steady_clock::time_point deadline);

    CaptureSourceKind kind_;
    std::string backend_label_;
    std::optional<concurrency::Sender<CaptureStop>> stop_;
    std::thread worker_;
    std::shared_ptr<detail::WorkerState> state_;
};

// [owner-thread] Waits for the worker until `deadline`, then joins it and
// returns its result. Ok when already joined or detached. Errors: the
// worker's; StreamStopTimeout (the kind, 8000 ms) at the deadline, the thread
// then detached; Stream "<kind> <label> capture worker panicked".
[[nodiscard]] std::expected<void, PlatformAudioError> join_capture_worker(
    CaptureSource& source, std::chrono::steady_clock::time_point deadline);

// [any-thread] Starts the worker thread "audio-core <label> <kind> capture"
// and waits at most the provider's start-up budget for its first open.
// Errors: the open's error; Device "could not spawn <kind> <label> capture
// worker: <text>"; StreamStartTimeout with the budget (cleanup unconfirmed);
// Stream "<kind> <label> worker exited before startup completed", "… worker
// panicked during startup" (cleanup unconfirmed), "<error>; <kind> <label>
// worker panicked before startup cleanup was confirmed" (cleanup unconfirmed).
[[nodiscard]] std::expected<std::unique_ptr<CaptureSource>, StartFailure> start_capture_worker(
    const CaptureStreamProvider& provider, CaptureSourceKind kind, const CaptureConfig& config,
    std::shared_ptr<CaptureSink> sink);

}  // namespace capture
