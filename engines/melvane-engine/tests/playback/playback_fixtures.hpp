#pragma once
// The playback tests' seam: a null output host wrapped so that the tests see
// which thread opened the device, when streams start and are dropped, and
// what the stream thread allocated, freed and locked; a clock the test moves;
// and small renders.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio_device/hosts/null_output_host.hpp"
#include "engine/playback/output_worker.hpp"
#include "playback/tracks/preview_channels.hpp"
#include "platform/threads.hpp"
#include "test_support/counting_allocator.hpp"
#include "test_support/lock_counter.hpp"

namespace engine::testing {

// What the stream threads did inside the data callbacks.
struct StreamProbe {
    std::atomic<std::size_t> allocations{0};
    std::atomic<std::size_t> frees{0};
    std::atomic<std::size_t> locks{0};
    std::atomic<std::size_t> callbacks{0};
};

class ProbeCallbacks final : public audio_device::OutputCallbacks {
public:
    ProbeCallbacks(std::unique_ptr<audio_device::OutputCallbacks> inner, std::shared_ptr<StreamProbe> probe)
        : inner_(std::move(inner)), probe_(std::move(probe)) {}

    void on_data(void* buffer, std::size_t samples, audio_device::BufferInstants instants) noexcept override {
        std::size_t allocations = 0;
        std::size_t frees = 0;
        std::size_t locks = 0;
        {
            test_support::AllocationCounter allocation_counter;
            test_support::LockCounter lock_counter;
            inner_->on_data(buffer, samples, instants);
            allocations = allocation_counter.allocations();
            frees = allocation_counter.frees();
            locks = lock_counter.acquisitions();
        }
        probe_->allocations.fetch_add(allocations);
        probe_->frees.fetch_add(frees);
        probe_->locks.fetch_add(locks);
        probe_->callbacks.fetch_add(1);
    }
    void on_error(audio_device::StreamFault fault) noexcept override { inner_->on_error(fault); }

private:
    std::unique_ptr<audio_device::OutputCallbacks> inner_;
    std::shared_ptr<StreamProbe> probe_;
};

// Stream start and drop events in order, as "start N" and "drop N".
struct StreamLog {
    std::mutex lock;
    std::vector<std::string> events;
    int next = 0;

    void add(std::string event) {
        std::lock_guard guard(lock);
        events.push_back(std::move(event));
    }
    std::vector<std::string> snapshot() {
        std::lock_guard guard(lock);
        return events;
    }
};

class ProbeStream final : public audio_device::OutputStream {
public:
    ProbeStream(std::unique_ptr<audio_device::OutputStream> inner, std::shared_ptr<StreamLog> log, int id)
        : inner_(std::move(inner)), log_(std::move(log)), id_(id) {}
    ~ProbeStream() override {
        inner_.reset();
        log_->add("drop " + std::to_string(id_));
    }
    std::expected<void, audio_device::HostError> start() override {
        auto started = inner_->start();
        if (started) log_->add("start " + std::to_string(id_));
        return started;
    }

private:
    std::unique_ptr<audio_device::OutputStream> inner_;
    std::shared_ptr<StreamLog> log_;
    int id_;
};

// The null host, seen from outside.
class ProbeHost final : public audio_device::OutputHost {
public:
    explicit ProbeHost(audio_device::NullHostConfig config = {}) : null(std::move(config)) {}

    std::expected<std::vector<audio_device::OutputDeviceId>, audio_device::HostError> output_devices() override {
        record_thread();
        return null.output_devices();
    }
    std::optional<audio_device::OutputDeviceId> default_output_device() override {
        record_thread();
        return null.default_output_device();
    }
    std::optional<std::string> device_name(audio_device::OutputDeviceId device) override {
        return null.device_name(device);
    }
    std::expected<audio_device::OutputFormat, audio_device::HostError> default_output_format(
        audio_device::OutputDeviceId device) override {
        return null.default_output_format(device);
    }
    std::expected<std::vector<audio_device::OutputFormatRange>, audio_device::HostError> supported_output_formats(
        audio_device::OutputDeviceId device) override {
        return null.supported_output_formats(device);
    }
    std::expected<std::unique_ptr<audio_device::OutputStream>, audio_device::HostError> build_output_stream(
        audio_device::OutputDeviceId device, const audio_device::StreamConfig& config,
        audio_device::OutputSampleFormat format, std::unique_ptr<audio_device::OutputCallbacks> callbacks) override {
        auto built = null.build_output_stream(device, config, format,
                                              std::make_unique<ProbeCallbacks>(std::move(callbacks), probe));
        if (!built) return std::unexpected(std::move(built.error()));
        int id = 0;
        {
            std::lock_guard guard(log->lock);
            id = log->next++;
        }
        return std::make_unique<ProbeStream>(std::move(*built), log, id);
    }

    std::string opening_thread_name() {
        std::lock_guard guard(name_lock_);
        return opening_thread_;
    }

    audio_device::NullOutputHost null;
    std::shared_ptr<StreamProbe> probe = std::make_shared<StreamProbe>();
    std::shared_ptr<StreamLog> log = std::make_shared<StreamLog>();

private:
    void record_thread() {
        auto name = platform::current_thread_name();
        std::lock_guard guard(name_lock_);
        opening_thread_ = name ? *name : std::string("?");
    }

    std::mutex name_lock_;
    std::string opening_thread_;
};

// A clock that moves only when the test says so.
struct TestClock {
    std::shared_ptr<std::atomic<std::int64_t>> elapsed_ns = std::make_shared<std::atomic<std::int64_t>>(0);
    std::chrono::steady_clock::time_point base = std::chrono::steady_clock::now();

    void advance(std::chrono::nanoseconds by) const { elapsed_ns->fetch_add(by.count()); }
    std::function<std::chrono::steady_clock::time_point()> function() const {
        return [elapsed = elapsed_ns, base = base] { return base + std::chrono::nanoseconds(elapsed->load()); };
    }
};

audio_device::NullHostConfig device_at(std::uint32_t rate,
                                       audio_device::OutputSampleFormat format = audio_device::OutputSampleFormat::F32,
                                       std::size_t capture_bytes = std::size_t{8} << 20);

PlaybackEnvironment environment_of(const std::shared_ptr<ProbeHost>& host, const TestClock& clock);

// Interleaved stereo without a zero sample: 0.3 + 0.2 sin on the left, 0.3 -
// 0.2 sin on the right, at `hz`, from phase `phase`.
pcm::AudioBuffer stereo_render(std::uint64_t frames, std::uint32_t rate, double hz, double phase = 0.0);

std::shared_ptr<const pcm::AudioBuffer> shared(pcm::AudioBuffer buffer);

// `buffer` as the preview a render gives: a stereo one split into two mono
// channels, a mono one as it is.
playback::PreviewChannels preview(const std::shared_ptr<const pcm::AudioBuffer>& buffer);

// The host's capture as 32-bit floats.
std::vector<float> captured_floats(const audio_device::NullOutputHost& host);

}  // namespace engine::testing
