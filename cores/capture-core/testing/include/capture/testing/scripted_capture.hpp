#pragma once
// A scripted native device for the capture worker and a scripted back end
// for the session layer. The test queues steps (packets, faults) that the
// device's streams read in order; every open and stop is recorded.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "capture/capture_backend.hpp"
#include "capture/capture_stream.hpp"

namespace capture::testing {

using Clock = std::chrono::steady_clock;

// Interleaved float32 little-endian bytes of `samples`.
std::vector<std::byte> float_bytes(const std::vector<float>& samples);

RawCapturePacket raw_packet(const std::vector<float>& samples, std::uint16_t channels);

class ScriptedDevice : public std::enable_shared_from_this<ScriptedDevice> {
public:
    using Step = std::variant<RawCapturePacket, PlatformAudioError>;

    // Read by each stream when it delivers; a test may change them between opens.
    std::atomic<std::uint32_t> sample_rate{48000};
    std::atomic<std::uint16_t> channels{2};

    // [test-thread] Queues a step for the streams.
    void push(Step step);
    // [test-thread] The next opens fail with these errors, in order; later opens succeed.
    void fail_opens(std::vector<PlatformAudioError> errors);
    // [test-thread] The streams' stop fails with `error`.
    void fail_stop(PlatformAudioError error);
    // [test-thread] Opens block until release_opens (a worker that never reports).
    void hold_opens();
    void release_opens();

    std::vector<Clock::time_point> open_times() const;
    int stops() const;

    CaptureStreamProvider provider();

private:
    friend class ScriptedStream;
    std::expected<std::unique_ptr<CaptureStream>, PlatformAudioError> open();

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Step> steps_;
    std::deque<PlatformAudioError> open_failures_;
    std::optional<PlatformAudioError> stop_failure_;
    std::vector<Clock::time_point> open_times_;
    int stops_ = 0;
    bool holding_ = false;
};

// A back end over one scripted device per source kind, with authorization
// states the test sets. It keeps the sink of the last session it started
// sources for, so a test can report through it directly.
class ScriptedBackend final : public CaptureBackend {
public:
    std::shared_ptr<ScriptedDevice> devices[2] = {std::make_shared<ScriptedDevice>(),
                                                  std::make_shared<ScriptedDevice>()};
    AuthorizationState states[2] = {AuthorizationState::Authorized, AuthorizationState::Authorized};
    std::optional<PlatformAudioError> state_error;
    std::chrono::milliseconds startup_budget{8000};

    std::string_view name() const override { return "scripted-backend"; }
    std::string_view platform() const override { return "linux"; }
    std::expected<AuthorizationState, PlatformAudioError> authorization_state(CaptureSourceKind kind) override;
    std::expected<concurrency::Receiver<AuthorizationState>, PlatformAudioError> request_capture_authorization(
        CaptureSourceKind kind) override;
    CaptureReadinessReport probe_capture_readiness(const CaptureConfig& config) override;
    std::expected<std::unique_ptr<CaptureSource>, StartFailure> start_capture_worker(
        CaptureSourceKind kind, const CaptureConfig& config, std::shared_ptr<CaptureSink> sink) override;

    std::shared_ptr<CaptureSink> sink() const { return sink_.lock(); }

private:
    std::weak_ptr<CaptureSink> sink_;
};

// A microphone-only request the session accepts.
CaptureConfig microphone_config(std::size_t capacity = 16);

}  // namespace capture::testing
