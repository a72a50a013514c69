/*
 * Plays queued steps through the CaptureStream interface, so the real capture worker runs without
 * audio hardware. A ScriptedDevice holds the steps, planned failures and records under one mutex,
 * and its streams share it, so steps left behind by one stream go to the next. ScriptedBackend
 * picks the device by source index and hands its provider to the real worker start. One condition
 * variable serves both new steps and released opens.
 */
#include "capture/testing/scripted_capture.hpp"

#include <cstring>

namespace capture::testing {

std::vector<std::byte> float_bytes(const std::vector<float>& samples) {
    std::vector<std::byte> bytes(samples.size() * 4);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

RawCapturePacket raw_packet(const std::vector<float>& samples, std::uint16_t channels) {
    RawCapturePacket packet;
    packet.bytes = float_bytes(samples);
    // Two samples over two channels make one frame. `channels` must not be 0, and a partial last
    // frame is not counted.
    packet.frames = samples.size() / channels;
    return packet;
}

// Holds the device by shared pointer, so the device outlives its streams. The position belongs to
// the stream and starts at 0 again after a reopen.
class ScriptedStream final : public CaptureStream {
public:
    explicit ScriptedStream(std::shared_ptr<ScriptedDevice> device) : device_(std::move(device)) {}

    std::uint32_t sample_rate() const override { return device_->sample_rate; }
    std::uint16_t channels() const override { return device_->channels; }

    std::expected<EndpointPoll, PlatformAudioError> poll_default_endpoint(Clock::time_point) override {
        return EndpointPoll::Unchanged;
    }

    std::expected<void, PlatformAudioError> wait_for_data(std::chrono::milliseconds timeout) override {
        std::unique_lock guard(device_->lock_);
        // A timeout is no error: the caller learns that nothing came when read_packet returns no
        // packet.
        device_->changed_.wait_for(guard, timeout, [&] { return !device_->steps_.empty(); });
        return {};
    }

    std::expected<std::optional<RawCapturePacket>, PlatformAudioError> read_packet() override {
        std::lock_guard guard(device_->lock_);
        if (device_->steps_.empty()) return std::nullopt;
        ScriptedDevice::Step step = std::move(device_->steps_.front());
        device_->steps_.pop_front();
        // The error has already left the queue, so a reopened stream goes on with the step behind
        // it.
        if (auto* error = std::get_if<PlatformAudioError>(&step)) return std::unexpected(std::move(*error));
        RawCapturePacket packet = std::move(std::get<RawCapturePacket>(step));
        // The position is that of the packet's first frame: two packets of 480 frames get 0 and
        // 480. A value set by the test is overwritten.
        packet.device_position = position_;
        position_ += packet.frames;
        return packet;
    }

    std::expected<void, PlatformAudioError> stop() override {
        std::lock_guard guard(device_->lock_);
        // Counted before the failure check, so a failed stop is recorded too. The error is copied,
        // not moved, and repeats on later stops.
        ++device_->stops_;
        if (device_->stop_failure_) return std::unexpected(*device_->stop_failure_);
        return {};
    }

private:
    std::shared_ptr<ScriptedDevice> device_;
    std::uint64_t position_ = 0;
};

void ScriptedDevice::push(Step step) {
    std::lock_guard guard(lock_);
    steps_.push_back(std::move(step));
    // Waiting readers and held opens share this condition, so waking only one could wake the wrong
    // one.
    changed_.notify_all();
}

void ScriptedDevice::fail_opens(std::vector<PlatformAudioError> errors) {
    std::lock_guard guard(lock_);
    for (auto& error : errors) open_failures_.push_back(std::move(error));
}

void ScriptedDevice::fail_stop(PlatformAudioError error) {
    std::lock_guard guard(lock_);
    stop_failure_ = std::move(error);
}

void ScriptedDevice::hold_opens() {
    std::lock_guard guard(lock_);
    holding_ = true;
}

void ScriptedDevice::release_opens() {
    std::lock_guard guard(lock_);
    holding_ = false;
    changed_.notify_all();
}

std::vector<Clock::time_point> ScriptedDevice::open_times() const {
    std::lock_guard guard(lock_);
    return open_times_;
}

int ScriptedDevice::stops() const {
    std::lock_guard guard(lock_);
    return stops_;
}

std::expected<std::unique_ptr<CaptureStream>, PlatformAudioError> ScriptedDevice::open() {
    std::unique_lock guard(lock_);
    // The wait gives up the mutex, so the test can still push steps or release the hold meanwhile.
    changed_.wait(guard, [&] { return !holding_; });
    // Failed opens are recorded as well, but a held one appears only after its release.
    open_times_.push_back(Clock::now());
    if (!open_failures_.empty()) {
        PlatformAudioError error = std::move(open_failures_.front());
        open_failures_.pop_front();
        return std::unexpected(std::move(error));
    }
    // shared_from_this needs the device to be owned by a shared_ptr already; a device on the stack
    // would throw here.
    return std::make_unique<ScriptedStream>(shared_from_this());
}

CaptureStreamProvider ScriptedDevice::provider() {
    CaptureStreamProvider provider;
    provider.backend_name = "scripted-backend";
    provider.backend_label = "PulseAudio";
    // The captured pointer keeps the device alive as long as the provider. Kind and configuration
    // do not affect the stream.
    provider.open = [device = shared_from_this()](CaptureSourceKind, const CaptureConfig&) { return device->open(); };
    return provider;
}

std::expected<AuthorizationState, PlatformAudioError> ScriptedBackend::authorization_state(CaptureSourceKind kind) {
    if (state_error) return std::unexpected(*state_error);
    return states[source_index(kind)];
}

std::expected<concurrency::Receiver<AuthorizationState>, PlatformAudioError>
ScriptedBackend::request_capture_authorization(CaptureSourceKind kind) {
    // With room for one value, the answer can be queued before anyone receives, so no thread is
    // needed.
    auto [sender, receiver] = concurrency::make_bounded_channel<AuthorizationState>(1);
    (void)sender.try_send(states[source_index(kind)]);
    // A structured binding is not moved implicitly on return, so the move is spelled out.
    return std::move(receiver);
}

CaptureReadinessReport ScriptedBackend::probe_capture_readiness(const CaptureConfig&) {
    return CaptureReadinessReport{{}, "linux", "scripted-backend"};
}

std::expected<std::unique_ptr<CaptureSource>, StartFailure> ScriptedBackend::start_capture_worker(
    CaptureSourceKind kind, const CaptureConfig& config, std::shared_ptr<CaptureSink> sink) {
    // Stored before the argument is moved away below. The weak pointer lets the sink die with its
    // real owners.
    sink_ = sink;
    CaptureStreamProvider provider = devices[source_index(kind)]->provider();
    provider.startup_budget = startup_budget;
    return capture::start_capture_worker(provider, kind, config, std::move(sink));
}

CaptureConfig microphone_config(std::size_t capacity) {
    CaptureConfig config;
    config.event_queue_capacity = capacity;
    config.sources = kMicrophoneSourceBit;
    return config;
}

}  // namespace capture::testing
