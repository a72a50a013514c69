// Runs the playback controller as the application does: on a thread named
// "melvane-audio", fed over the bounded command channel, against the null
// device at real time. Sends 100 random commands a second of every kind,
// valid and invalid, loading and replacing small renders; counts the buffers
// it makes and where they are freed, and times every device callback.
//
//   playback-soak [--seconds N]
//
// Ends with one line:
//   soak seconds=N commands=C dropped=D buffers_made=M buffers_freed=F
//   freed_on_audio_thread=A callbacks=K late=L worst_callback_us=W period_us=P
// and exits with 1 unless nothing was dropped and every buffer was freed, none
// on the audio thread.

#include "engine/playback/playback_controller.hpp"

#include "audio_device/hosts/null_output_host.hpp"
#include "platform/threads.hpp"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string_view>
#include <thread>

namespace {

using namespace std::chrono_literals;
using engine::PlaybackCommand;
using Clock = std::chrono::steady_clock;

// Given to the null device as its default rate below, and used again in main to print the buffer
// period.
constexpr std::uint32_t kDeviceRate = 48000;
// The fallback when a stream is opened without a fixed buffer size, and the size behind the
// printed period_us: 1e6 * 512 / 48000 is 10666.67, cut to 10666.
constexpr std::uint32_t kBufferFrames = 512;
constexpr auto kCommandPeriod = 10ms;  // 100 commands a second

// Each thread has its own copy, false until a device callback runs on that thread and never set
// back. The deleter in RenderMaker reads the copy of whichever thread drops the last reference.
// With the initial-exec model the flag sits at a fixed offset from the thread pointer, so reading
// or setting it in a callback needs no lookup call.
[[gnu::tls_model("initial-exec")]] thread_local bool t_on_stream_thread = false;

// Shared by main, the callback wrapper and each buffer's deleter through a shared_ptr, because a
// buffer may be freed after the object that made it is gone.
struct Counters {
    std::atomic<std::uint64_t> buffers_made{0};
    std::atomic<std::uint64_t> buffers_freed{0};
    std::atomic<std::uint64_t> freed_on_audio_thread{0};
    std::atomic<std::uint64_t> callbacks{0};
    std::atomic<std::uint64_t> late{0};
    std::atomic<std::int64_t> worst_ns{0};
};

// Times the data callback and marks its thread as the audio thread.
class TimedCallbacks final : public audio_device::OutputCallbacks {
public:
    // The period is the time budget of one buffer; SoakHost works it out from the stream's own
    // configuration.
    TimedCallbacks(std::unique_ptr<audio_device::OutputCallbacks> inner, std::shared_ptr<Counters> counters,
                   std::chrono::nanoseconds period)
        : inner_(std::move(inner)), counters_(std::move(counters)), period_(period) {}

    void on_data(void* buffer, std::size_t samples, audio_device::BufferInstants instants) noexcept override {
        // Set before the inner callback runs, so that a buffer freed inside the very first
        // callback already counts as freed on the audio thread.
        t_on_stream_thread = true;
        const auto start = Clock::now();
        inner_->on_data(buffer, samples, instants);
        const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
        counters_->callbacks.fetch_add(1, std::memory_order_relaxed);
        // A callback that takes exactly one period is not late. Relaxed order is enough, since no
        // other data is published through these counters.
        if (took > period_) counters_->late.fetch_add(1, std::memory_order_relaxed);
        // Keeps a running maximum without a lock. When the exchange fails, it reloads worst with
        // the value now stored, so the loop ends once this time is stored or a value at least as
        // large is already there.
        std::int64_t worst = counters_->worst_ns.load(std::memory_order_relaxed);
        while (took.count() > worst &&
               !counters_->worst_ns.compare_exchange_weak(worst, took.count(), std::memory_order_relaxed)) {
        }
    }
    void on_error(audio_device::StreamFault fault) noexcept override { inner_->on_error(fault); }

private:
    std::unique_ptr<audio_device::OutputCallbacks> inner_;
    std::shared_ptr<Counters> counters_;
    std::chrono::nanoseconds period_;
};

// Forwards the device queries unchanged to the null host and steps in only where a stream is
// built, to put the timing wrapper around its callbacks.
class SoakHost final : public audio_device::OutputHost {
public:
    SoakHost(audio_device::NullHostConfig config, std::shared_ptr<Counters> counters)
        : null_(std::move(config)), counters_(std::move(counters)) {}

    std::expected<std::vector<audio_device::OutputDeviceId>, audio_device::HostError> output_devices() override {
        return null_.output_devices();
    }
    std::optional<audio_device::OutputDeviceId> default_output_device() override {
        return null_.default_output_device();
    }
    std::optional<std::string> device_name(audio_device::OutputDeviceId device) override {
        return null_.device_name(device);
    }
    std::expected<audio_device::OutputFormat, audio_device::HostError> default_output_format(
        audio_device::OutputDeviceId device) override {
        return null_.default_output_format(device);
    }
    std::expected<std::vector<audio_device::OutputFormatRange>, audio_device::HostError> supported_output_formats(
        audio_device::OutputDeviceId device) override {
        return null_.supported_output_formats(device);
    }
    std::expected<std::unique_ptr<audio_device::OutputStream>, audio_device::HostError> build_output_stream(
        audio_device::OutputDeviceId device, const audio_device::StreamConfig& config,
        audio_device::OutputSampleFormat format, std::unique_ptr<audio_device::OutputCallbacks> callbacks) override {
        const double frames = config.buffer_frames.value_or(kBufferFrames);
        // Frames over rate gives seconds, scaled to nanoseconds: 512 frames at 48000 Hz are
        // 10666666 ns. The rate is raised to at least 1 so that a zero rate does not divide by
        // zero.
        const auto period = std::chrono::nanoseconds(
            static_cast<std::int64_t>(frames / std::max<std::uint32_t>(config.sample_rate, 1) * 1e9));
        return null_.build_output_stream(device, config, format,
                                         std::make_unique<TimedCallbacks>(std::move(callbacks), counters_, period));
    }

private:
    audio_device::NullOutputHost null_;
    std::shared_ptr<Counters> counters_;
};

// Counted renders: a stereo sine on a non-zero bias as a split preview, each
// channel freed through a deleter that notes the freeing thread.
class RenderMaker {
public:
    explicit RenderMaker(std::shared_ptr<Counters> counters) : counters_(std::move(counters)) {}

    // Left and right swing in opposite directions around 0.25, so the samples stay between 0.05
    // and 0.45 and never reach zero. Each call makes two counted buffers, one per channel.
    playback::PreviewChannels make(std::uint64_t frames, std::uint32_t rate, double hz) {
        std::vector<float> left(frames);
        std::vector<float> right(frames);
        for (std::uint64_t i = 0; i < frames; ++i) {
            const double s = std::sin(2.0 * M_PI * hz * static_cast<double>(i) / std::max<std::uint32_t>(rate, 1));
            left[i] = static_cast<float>(0.25 + 0.2 * s);
            right[i] = static_cast<float>(0.25 - 0.2 * s);
        }
        return {counted(std::move(left), rate), counted(std::move(right), rate)};
    }

private:
    std::shared_ptr<const pcm::PagedChannel> counted(std::vector<float> samples, std::uint32_t rate) {
        auto* buffer = new pcm::PagedChannel(pcm::PagedChannel::from_samples(samples, rate));
        // Counted before the shared_ptr exists: if its constructor cannot allocate, it runs the
        // deleter, and made and freed still agree.
        counters_->buffers_made.fetch_add(1);
        // The deleter holds its own reference to the counters, since the controller may keep a
        // buffer after the RenderMaker is gone. The freed count goes up only after the delete has
        // finished.
        return std::shared_ptr<const pcm::PagedChannel>(buffer, [counters = counters_](const pcm::PagedChannel* b) {
            if (t_on_stream_thread) counters->freed_on_audio_thread.fetch_add(1);
            delete b;
            counters->buffers_freed.fetch_add(1);
        });
    }

    std::shared_ptr<Counters> counters_;
};

// One random command of the first eleven kinds, valid or not.
PlaybackCommand random_command(std::mt19937_64& random, RenderMaker& renders, std::uint64_t& revision) {
    // Both ends are included, so 0 to 10 gives eleven kinds, with 10 falling to the default case.
    // Shutdown is not among them, as it would end the run early; main sends it last.
    std::uniform_int_distribution<int> kind(0, 10);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // A position or loop bound: 5% are -1, 3% NaN, 4% 1e12 and the remaining 88% lie from 0 up to
    // 2.5 s. The renders last at most one second, so many ordinary values also fall past the end.
    auto seconds = [&] {
        const double x = unit(random);
        if (x < 0.05) return -1.0;
        if (x < 0.08) return std::numeric_limits<double>::quiet_NaN();
        if (x < 0.12) return 1e12;
        return 2.5 * unit(random);
    };
    // Between a quarter of a second and one second of frames: 12000 to 48000 at 48000 Hz.
    auto render_frames = [&](std::uint32_t rate) {
        return static_cast<std::uint64_t>((0.25 + 0.75 * unit(random)) * rate);
    };
    switch (kind(random)) {
    case 0: {
        const std::uint32_t rate = unit(random) < 0.8 ? 48000 : 44100;
        const std::uint64_t frames = render_frames(rate);
        auto original = renders.make(frames, rate, 110.0 + 100.0 * unit(random));
        // One in ten is refused: its corrected render has another rate.
        const std::uint32_t corrected_rate = unit(random) < 0.1 ? 22050 : rate;
        // Takes the same frame count as the original even when the rate differs. A load therefore
        // makes four buffers, and a refused one must free all four as well.
        auto corrected = renders.make(frames, corrected_rate, 220.0 + 200.0 * unit(random));
        return {PlaybackCommand::LoadPreview{++revision, std::move(original), std::move(corrected)}};
    }
    case 1: {
        const double x = unit(random);
        // One draw picks the rate: 10% get 7999 Hz, 20% get 44100 Hz and 70% get 48000 Hz.
        const std::uint32_t rate = x < 0.1 ? 7999 : (x < 0.3 ? 44100 : 48000);
        // One in ten carries an old revision.
        const std::uint64_t r = unit(random) < 0.1 && revision > 0 ? revision - 1 : ++revision;
        // With the counter at 7, an old revision is 6 and leaves the counter alone, while a fresh
        // one is 8 and moves it to 8. At zero there is no older number, so the revision is always
        // fresh.
        return {PlaybackCommand::ReplacePreview{r, renders.make(render_frames(rate), rate, 300.0 * unit(random) + 150.0)}};
    }
    case 2: return {PlaybackCommand::Resume{}};
    case 3: return {PlaybackCommand::PlayFrom{seconds()}};
    case 4: return {PlaybackCommand::Pause{}};
    case 5: return {PlaybackCommand::Stop{}};
    case 6: return {PlaybackCommand::Seek{seconds()}};
    case 7: return {PlaybackCommand::SetListenOriginal{unit(random) < 0.5}};
    case 8: {
        std::optional<engine::PlaybackRegion> region;
        // The two bounds are drawn independently, so a region may be reversed, negative or NaN.
        // One time in five there is none, and the loop flag is drawn apart from that, so a loop
        // can be switched on without a region.
        if (unit(random) < 0.8) region = engine::PlaybackRegion{seconds(), seconds()};
        return {PlaybackCommand::SetLoop{unit(random) < 0.6, region}};
    }
    case 9: {
        // One pitch in twenty is NaN, the others lie from 40 to 90; the second value is zero
        // equally often.
        const float pitch = unit(random) < 0.05 ? std::numeric_limits<float>::quiet_NaN()
                                                : static_cast<float>(40.0 + 50.0 * unit(random));
        return {PlaybackCommand::PlayReferenceTone{pitch, unit(random) < 0.05 ? 0.0f : 440.0f}};
    }
    default: return {PlaybackCommand::UnloadPreview{}};
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t seconds = 10;
    for (int i = 1; i < argc; ++i) {
        // The option needs a value after it; "--seconds" as the last argument ends in the usage
        // line and exit code 2.
        if (std::string_view(argv[i]) == "--seconds" && i + 1 < argc) {
            seconds = std::strtoull(argv[++i], nullptr, 10);
        } else {
            fmt::print(stderr, "usage: playback-soak [--seconds N]\n");
            return 2;
        }
    }

    auto counters = std::make_shared<Counters>();
    audio_device::NullHostConfig config;
    config.devices[0].default_format = audio_device::OutputFormat{2, kDeviceRate, std::nullopt,
                                                                  audio_device::OutputSampleFormat::F32};
    config.pace = audio_device::NullPace::RealTime;
    config.capture_bytes = 4096;
    auto host = std::make_shared<SoakHost>(config, counters);

    auto [sender, receiver] = concurrency::make_bounded_channel<PlaybackCommand>(engine::kPlaybackCommandCapacity);
    // This status and the flag below live on main's stack and are captured by reference, so the
    // thread must be joined before main returns.
    engine::SharedPlaybackStatus status;
    std::atomic<bool> preview_loaded{false};
    // The receiver moves into the closure, which leaves the audio thread as its only owner. The
    // lambda is mutable because the controller takes the receiver by non-const reference.
    std::thread audio([&, commands = std::move(receiver)]() mutable {
        (void)platform::set_current_thread_name("melvane-audio");
        engine::run_playback_controller(engine::PlaybackEnvironment{host}, commands, preview_loaded, status, [] {});
    });

    std::uint64_t commands = 0;
    std::uint64_t dropped = 0;
    {
        RenderMaker renders(counters);
        // A fixed seed repeats the same command sequence on each run with the same standard
        // library.
        std::mt19937_64 random(0x5eed);
        std::uint64_t revision = 0;
        const auto start = Clock::now();
        const auto end = start + std::chrono::seconds(seconds);
        // The next send time advances from the start, not from the present moment, so one late
        // wake-up does not shift the rest: overdue sends follow at once. Ten seconds give 1000
        // commands, and the shutdown makes it 1001.
        for (auto next = start; next < end; next += kCommandPeriod) {
            std::this_thread::sleep_until(next);
            ++commands;
            // A full channel makes try_send fail at once, and a single dropped command is enough
            // to fail the run.
            if (!sender.try_send(random_command(random, renders, revision))) ++dropped;
        }
    }
    ++commands;
    if (!sender.send({PlaybackCommand::Shutdown{}})) ++dropped;
    // The counts are read only after the join: until the controller has returned, it may still
    // hold buffers, and made and freed could not be compared.
    audio.join();

    const std::uint64_t made = counters->buffers_made.load();
    const std::uint64_t freed = counters->buffers_freed.load();
    const std::uint64_t on_audio = counters->freed_on_audio_thread.load();
    const std::uint64_t late = counters->late.load();
    const auto period_us = static_cast<std::uint64_t>(1e6 * kBufferFrames / kDeviceRate);
    fmt::print("soak seconds={} commands={} dropped={} buffers_made={} buffers_freed={} freed_on_audio_thread={} "
               "callbacks={} late={} worst_callback_us={} period_us={}\n",
               seconds, commands, dropped, made, freed, on_audio, counters->callbacks.load(), late,
               counters->worst_ns.load() / 1000, period_us);
    // Late callbacks are a figure of the machine's load, printed, not judged.
    const bool sound = dropped == 0 && made == freed && on_audio == 0;
    return sound ? 0 : 1;
}
