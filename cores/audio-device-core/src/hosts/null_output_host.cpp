/*
 * Simulates an audio output host in memory: it answers device queries from a configuration and
 * builds streams whose own thread calls the callbacks as a device would. A stream and the host
 * share a StreamRecord through a shared_ptr, so captured bytes and counters stay readable after
 * the stream is gone. Control runs the other way through the same record: run_frames raises a
 * sample target, wakes a step-paced thread and waits for its progress. A stream must be built and
 * started before it can be stepped, and a new build replaces the record the host reads.
 */
#include "audio_device/hosts/null_output_host.hpp"

#include <platform/threads.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace audio_device {

namespace {

// Bytes per sample, indexed by the numeric value of OutputSampleFormat, so the entries must stay
// in the order of its enumerators. If the count grew without a new entry, that format would get 0
// bytes.
constexpr std::size_t kSampleBytes[kOutputSampleFormatCount] = {1, 2, 4, 8, 1, 2, 4, 8, 4, 8};

}  // namespace

// What a stream shares with its host. The stream thread alone writes the
// capture and the timings. Steps are handed over through atomics and their
// waits, so that no thread here ever holds a lock.
struct NullOutputHost::StreamRecord {
    std::vector<std::byte> capture;  // sized when the stream is built
    // Length of the filled part of `capture`. It is stored with release after the copy, so a
    // reader that loads it with acquire also sees those bytes.
    std::atomic<std::size_t> captured_bytes{0};
    std::atomic<std::uint64_t> callbacks{0};
    std::atomic<std::int64_t> worst_ns{0};
    std::atomic<std::uint64_t> overruns{0};
    std::atomic<std::uint64_t> samples_asked{0};
    std::atomic<OutputCallbacks*> callbacks_target{nullptr};
    std::atomic<bool> running{false};
    std::atomic<bool> stopping{false};
    std::uint16_t channels = 1;

    // Step pace: the samples to reach, bumped `requests` when it moves, and
    // `progress` bumped after every callback.
    std::atomic<std::uint64_t> step_target_samples{0};
    // Both are counters, not flags: a waiter reads the value, checks its condition and waits on
    // the value it read, so a bump in between ends the wait at once.
    std::atomic<std::uint32_t> requests{0};
    std::atomic<std::uint32_t> progress{0};
};

namespace {

class NullOutputStream final : public OutputStream {
public:
    NullOutputStream(const NullDevice& device, const NullHostConfig& host, const StreamConfig& config,
                     OutputSampleFormat format, std::unique_ptr<OutputCallbacks> callbacks,
                     std::shared_ptr<NullOutputHost::StreamRecord> record)
        : device_(device), pace_(host.pace), speed_(host.speed), config_(config), record_(std::move(record)),
          callbacks_(std::move(callbacks)) {
        const std::uint64_t frames = config.buffer_frames.value_or(device.default_buffer_frames);
        // The device's own callback size wins over frames times channels, where 512 frames of 2
        // channels give 1024 samples. The floor of 1 matters for stepping: callbacks of 0 samples
        // would never reach a target.
        samples_ = std::max<std::size_t>(device.callback_samples.value_or(frames * config.channels), 1);
        sample_bytes_ = kSampleBytes[static_cast<std::uint8_t>(format)];
        // Rounds up to whole 8-byte words: 3 samples of 2 bytes are 6 bytes, and (6 + 7) / 8 gives
        // 1 word.
        buffer_.resize((samples_ * sample_bytes_ + 7) / 8);
        record_->capture.resize(host.capture_bytes);
        record_->channels = std::max<std::uint16_t>(config.channels, 1);
        record_->callbacks_target.store(callbacks_.get());
    }

    ~NullOutputStream() override {
        // `stopping` must be set before `requests` is bumped, so that a step thread woken by the
        // bump sees it and returns; otherwise the join could wait forever.
        record_->stopping.store(true);
        record_->requests.fetch_add(1);
        record_->requests.notify_all();
        if (thread_.joinable()) thread_.join();
        record_->running.store(false);
        // Wakes a caller blocked in run_frames, which then finds `stopping` set and returns false.
        record_->progress.fetch_add(1);
        record_->progress.notify_all();
        record_->callbacks_target.store(nullptr);
        // The callbacks die here, on the dropping thread.
    }

    std::expected<void, HostError> start() override {
        if (device_.start_delay.count() > 0) std::this_thread::sleep_for(device_.start_delay);
        if (device_.refuse_start) return std::unexpected(HostError{*device_.refuse_start});
        // Set before the thread exists, so run_frames accepts steps as soon as start() returns.
        // The thread compares the target before it first waits, so an early step is not lost.
        record_->running.store(true);
        thread_ = std::thread([this] { run(); });
        return {};
    }

private:
    void call_back() noexcept {
        const auto now = std::chrono::steady_clock::now();
        const auto callback = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch());
        callbacks_->on_data(buffer_.data(), samples_, BufferInstants{callback, callback + device_.latency});
        const auto took = std::chrono::steady_clock::now() - now;
        const std::int64_t took_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(took).count();

        const std::size_t bytes = samples_ * sample_bytes_;
        const std::size_t at = record_->captured_bytes.load(std::memory_order_relaxed);
        // Keeps what still fits: with 1000 bytes of capture, 800 of them filled, a 400-byte buffer
        // adds 200 and the rest is dropped. `at` never passes the size, so the subtraction cannot
        // wrap.
        const std::size_t kept = std::min(bytes, record_->capture.size() - at);
        // Without a capture buffer (or once it is full) nothing is copied; an
        // empty buffer's data() may be null, which memcpy must not be given.
        if (kept > 0) std::memcpy(record_->capture.data() + at, buffer_.data(), kept);
        record_->captured_bytes.store(at + kept, std::memory_order_release);

        record_->callbacks.fetch_add(1, std::memory_order_relaxed);
        if (took_ns > record_->worst_ns.load(std::memory_order_relaxed)) {
            record_->worst_ns.store(took_ns, std::memory_order_relaxed);
        }
        if (took > period()) record_->overruns.fetch_add(1, std::memory_order_relaxed);
        // Raised last and with release, so whoever sees the new count also sees this callback's
        // bytes and counters.
        record_->samples_asked.fetch_add(samples_, std::memory_order_release);
    }

    // Playing time of one buffer: 960 samples of 2 channels are 480 frames, which at 48000 Hz last
    // 10 ms. Zero channels or a zero rate count as 1 to avoid dividing by zero.
    std::chrono::nanoseconds period() const {
        const double frames = static_cast<double>(samples_) / std::max<std::uint16_t>(config_.channels, 1);
        const double rate = std::max<std::uint32_t>(config_.sample_rate, 1);
        return std::chrono::nanoseconds(static_cast<std::int64_t>(frames / rate * 1e9));
    }

    void run() {
        (void)platform::set_current_thread_name("null output");
        if (pace_ == NullPace::Step) {
            for (;;) {
                // Must be read before the target is compared. A step requested after the
                // comparison has then changed the counter and the wait below returns; read later,
                // that step could be slept through.
                const std::uint32_t seen = record_->requests.load();
                // Only whole buffers are asked for: with 1024 samples per callback, a target 1500
                // ahead takes two callbacks and ends 548 past it.
                while (!record_->stopping.load() && record_->samples_asked.load() < record_->step_target_samples.load()) {
                    call_back();
                    record_->progress.fetch_add(1);
                    record_->progress.notify_all();
                }
                if (record_->stopping.load()) return;
                record_->requests.wait(seen);
            }
        }
        // Paced: nothing on this thread waits between callbacks but the sleep.
        const bool waits = pace_ == NullPace::RealTime || speed_ > 0.0;
        // The interval shrinks as the speed grows: a 10 ms buffer at speed 2 is due every 5 ms.
        // Outside real time, a speed of 0 or less runs the callbacks back to back.
        const double scale = pace_ == NullPace::RealTime ? 1.0 : (speed_ > 0.0 ? 1.0 / speed_ : 0.0);
        const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double, std::nano>(static_cast<double>(period().count()) * scale));
        auto next = std::chrono::steady_clock::now();
        while (!stop_requested()) {
            call_back();
            if (waits) {
                // Counted from the last planned instant, not from now, so late wake-ups do not add
                // up. After a slow callback the sleeps return at once until the schedule is caught
                // up.
                next += step;
                std::this_thread::sleep_until(next);
            }
        }
    }

    bool stop_requested() const { return record_->stopping.load(std::memory_order_relaxed); }

    NullDevice device_;
    NullPace pace_;
    double speed_;
    StreamConfig config_;
    std::shared_ptr<NullOutputHost::StreamRecord> record_;
    std::unique_ptr<OutputCallbacks> callbacks_;
    std::vector<std::uint64_t> buffer_;  // 8-byte aligned for every sample type
    std::size_t samples_ = 1;
    std::size_t sample_bytes_ = 4;
    std::thread thread_;
};

}  // namespace

NullOutputHost::NullOutputHost(NullHostConfig config) : config_(std::move(config)) {}

NullOutputHost::~NullOutputHost() = default;

std::expected<std::vector<OutputDeviceId>, HostError> NullOutputHost::output_devices() {
    if (config_.enumeration_error) return std::unexpected(HostError{*config_.enumeration_error});
    std::vector<OutputDeviceId> devices;
    for (std::uint32_t i = 0; i < config_.devices.size(); ++i) devices.push_back({i});
    return devices;
}

std::optional<OutputDeviceId> NullOutputHost::default_output_device() {
    if (!config_.default_device || *config_.default_device >= config_.devices.size()) return std::nullopt;
    return OutputDeviceId{*config_.default_device};
}

std::optional<std::string> NullOutputHost::device_name(OutputDeviceId device) {
    if (device.index >= config_.devices.size()) return std::nullopt;
    return config_.devices[device.index].name;
}

std::expected<OutputFormat, HostError> NullOutputHost::default_output_format(OutputDeviceId device) {
    if (device.index >= config_.devices.size()) return std::unexpected(HostError{"no such device"});
    const auto& format = config_.devices[device.index].default_format;
    if (!format) return std::unexpected(HostError{format.error()});
    return *format;
}

std::expected<std::vector<OutputFormatRange>, HostError> NullOutputHost::supported_output_formats(
    OutputDeviceId device) {
    if (device.index >= config_.devices.size()) return std::unexpected(HostError{"no such device"});
    const auto& ranges = config_.devices[device.index].ranges;
    if (!ranges) return std::unexpected(HostError{ranges.error()});
    return *ranges;
}

std::expected<std::unique_ptr<OutputStream>, HostError> NullOutputHost::build_output_stream(
    OutputDeviceId device, const StreamConfig& config, OutputSampleFormat format,
    std::unique_ptr<OutputCallbacks> callbacks) {
    // Logged before the checks, so refused attempts stay in the list with `built` false.
    builds_.push_back({device.index, config, format, false});
    if (device.index >= config_.devices.size()) return std::unexpected(HostError{"no such device"});
    if (static_cast<std::uint8_t>(format) >= kOutputSampleFormatCount) return std::unexpected(HostError{"bad format"});
    NullDevice spec = config_.devices[device.index];
    {
        std::lock_guard guard(start_refusal_lock_);
        // Overrides the device's own setting. The text is copied into this stream's device, so a
        // later set_start_refusal affects only streams built after it.
        if (start_refusal_) spec.refuse_start = start_refusal_;
    }
    if (config.buffer_frames && spec.refuse_fixed_buffer) return std::unexpected(HostError{*spec.refuse_fixed_buffer});
    if (!config.buffer_frames && spec.refuse_default_buffer) {
        return std::unexpected(HostError{*spec.refuse_default_buffer});
    }
    builds_.back().built = true;
    current_ = std::make_shared<StreamRecord>();
    return std::make_unique<NullOutputStream>(spec, config_, config, format, std::move(callbacks), current_);
}

void NullOutputHost::set_start_refusal(std::optional<std::string> text) {
    std::lock_guard guard(start_refusal_lock_);
    start_refusal_ = std::move(text);
}

bool NullOutputHost::run_frames(std::uint64_t frames) {
    if (!current_ || !current_->running.load()) return false;
    StreamRecord& record = *current_;
    const std::uint64_t target = record.samples_asked.load() + frames * record.channels;
    // The target is stored before the bump, so the woken thread finds the new goal. For 480 frames
    // of 2 channels it lies 960 samples ahead.
    record.step_target_samples.store(target);
    record.requests.fetch_add(1);
    record.requests.notify_all();
    for (;;) {
        const std::uint32_t seen = record.progress.load();
        if (record.stopping.load()) return false;
        if (record.samples_asked.load() >= target) return true;
        record.progress.wait(seen);
    }
}

// Counts from the start of the stream, where run_frames counts from its present position. The
// count is tested before the deadline, so a zero timeout succeeds if the frames are already there.
bool NullOutputHost::wait_for_frames(std::uint64_t frames, std::chrono::milliseconds timeout) {
    if (!current_) return false;
    const std::uint64_t samples = frames * current_->channels;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (current_->samples_asked.load(std::memory_order_acquire) < samples) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs on_error on the calling thread, not on the stream's, so it can overlap an on_data call.
void NullOutputHost::raise_stream_error(StreamFault fault) {
    if (!current_) return;
    if (OutputCallbacks* target = current_->callbacks_target.load()) target->on_error(fault);
}

// The span only views the record, whose storage goes once a new build has replaced it and its
// stream is destroyed.
std::span<const std::byte> NullOutputHost::captured() const {
    if (!current_) return {};
    return std::span<const std::byte>(current_->capture).first(current_->captured_bytes.load(std::memory_order_acquire));
}

NullStreamTimings NullOutputHost::timings() const {
    if (!current_) return {};
    return {current_->callbacks.load(), std::chrono::nanoseconds(current_->worst_ns.load()), current_->overruns.load()};
}

}  // namespace audio_device
