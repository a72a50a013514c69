/*
 * Plays audio through PortAudio: it lists output devices, probes float formats and opens streams
 * whose library callback hands each buffer to the caller's callbacks. One process-wide mutex
 * covers the calls into the library, whose initialisation all hosts share. Failures that may come
 * from a changed device list mark it stale, and the next listing or default choice then
 * initialises the library again if no stream is open. Device ids are indices into the present
 * list, so they should be used before the next such choice.
 */
#include "audio_device/hosts/portaudio_host.hpp"

#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>

namespace audio_device {

namespace {

// PortAudio only answers whether one exact format works, so the rates are tried one by one.
constexpr std::uint32_t kCommonRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};

// Built on first use, so it is ready even for a host made during static initialisation. It is not
// recursive: code that holds it must not destroy a PortAudioStream, whose destructor takes it too.
std::mutex& library_lock() {
    static std::mutex lock;
    return lock;
}

// Replaces ALSA's default handler, which prints to stderr.
void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

std::string error_text(PaError error) {
    // For this code PortAudio's own text is generic and the detail lies in the last host error.
    // That is shared library state, so it must be read under the same lock as the failed call.
    if (error == paUnanticipatedHostError) {
        if (const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo(); info && info->errorText && *info->errorText) {
            return info->errorText;
        }
    }
    return Pa_GetErrorText(error);
}

// The library's state, under the library lock but for `stale`, which a
// stream's finished callback sets without it.
struct LibraryState {
    std::optional<PaError> initialised;  // none: never initialised
    // Counts opened streams, started or not. Above 0 the library must not be terminated, since
    // Pa_Terminate would close streams that still have owners.
    std::uint32_t open_streams = 0;
    std::atomic<bool> stale{false};  // the device list may have changed since the initialisation
};

LibraryState& library_state() {
    static LibraryState state;
    return state;
}

// A failure that may come from a changed device list. [any-thread]
void mark_stale() { library_state().stale.store(true, std::memory_order_release); }

// Under the library lock. Initialises the library once; later calls repeat
// its outcome.
PaError initialised() {
    LibraryState& state = library_state();
    if (!state.initialised) {
        snd_lib_error_set_handler(ignore_alsa_error);
        state.initialised = Pa_Initialize();
        // Lets the next device choice try again; without the mark the stored error would be
        // repeated for good.
        if (*state.initialised != paNoError) mark_stale();
    }
    return *state.initialised;
}

// Under the library lock, where a device choice begins. When the device list
// may have changed and no stream is open, terminates the library, drops
// ALSA's cached configuration (which routes "default" to PulseAudio only when
// the server ran as it was loaded) and initialises again, so that a sound
// server that came back is found. Device ids of the old list are void after.
PaError initialised_for_choice() {
    LibraryState& state = library_state();
    if (state.initialised && state.stale.load(std::memory_order_acquire) && state.open_streams == 0) {
        // Pa_Terminate may only pair with a Pa_Initialize that succeeded, so a stored failure
        // skips it.
        if (*state.initialised == paNoError) (void)Pa_Terminate();
        (void)snd_config_update_free_global();
        // Cleared before initialising again, since a failure there sets the mark anew and must
        // keep it.
        state.stale.store(false, std::memory_order_release);
        state.initialised.reset();
    }
    return initialised();
}


// Gives null for an id outside the list and for a device without outputs. A negative count is an
// error code, caught before the cast would turn it into a huge number. The result belongs to the
// library and ends with Pa_Terminate, so use it under the lock that covered the lookup.
const PaDeviceInfo* output_device_info(OutputDeviceId device) {
    const PaDeviceIndex count = Pa_GetDeviceCount();
    if (count <= 0 || device.index >= static_cast<std::uint32_t>(count)) return nullptr;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(static_cast<PaDeviceIndex>(device.index));
    return info && info->maxOutputChannels > 0 ? info : nullptr;
}

int default_channels(const PaDeviceInfo& info) { return std::min(info.maxOutputChannels, 2); }

// Infinite and NaN times become 0, as llround has no defined result for them; 0.0125 s gives
// 12500000 ns.
std::chrono::nanoseconds to_nanoseconds(PaTime seconds) {
    return std::chrono::nanoseconds(std::isfinite(seconds) ? std::llround(seconds * 1e9) : 0);
}

// Its address goes to the library as user data, so the object must not move between open() and its
// destruction.
class PortAudioStream final : public OutputStream {
public:
    PortAudioStream(std::unique_ptr<OutputCallbacks> callbacks, std::uint16_t channels)
        : callbacks_(std::move(callbacks)), channels_(channels) {}

    ~PortAudioStream() override {
        std::lock_guard guard(library_lock());
        // Set before the stop, so on_finished does not report a wanted end as a lost device.
        stopping_.store(true, std::memory_order_relaxed);
        if (stream_ != nullptr) {
            if (Pa_IsStreamActive(stream_) == 1) (void)Pa_StopStream(stream_);
            (void)Pa_CloseStream(stream_);
            --library_state().open_streams;
        }
        // The callbacks die here, after the stream's last call.
    }

    PaError open(PaDeviceIndex device, const StreamConfig& config, const PaDeviceInfo& info) {
        PaStreamParameters output{};
        output.device = device;
        output.channelCount = config.channels;
        output.sampleFormat = paFloat32;
        // A fixed buffer size goes with the device's low latency; otherwise the high one is
        // suggested and PortAudio picks the buffer size.
        output.suggestedLatency = config.buffer_frames ? info.defaultLowOutputLatency : info.defaultHighOutputLatency;
        const unsigned long frames = config.buffer_frames ? *config.buffer_frames : paFramesPerBufferUnspecified;
        PaError error = Pa_OpenStream(&stream_, nullptr, &output, config.sample_rate, frames, paClipOff | paDitherOff,
                                      &PortAudioStream::on_buffer, this);
        if (error != paNoError) {
            // With no stream to close and nothing counted, the null pointer makes the destructor
            // skip both the close and the decrement.
            stream_ = nullptr;
            return error;
        }
        // Counted before the finished callback is set: should that fail, the stream is still open,
        // and the destructor closes it and takes the count back.
        ++library_state().open_streams;
        error = Pa_SetStreamFinishedCallback(stream_, &PortAudioStream::on_finished);
        return error;
    }

    std::expected<void, HostError> start() override {
        std::lock_guard guard(library_lock());
        if (const PaError error = Pa_StartStream(stream_); error != paNoError) {
            mark_stale();
            return std::unexpected(HostError{error_text(error)});
        }
        return {};
    }

private:
    // Neither this nor on_finished may take the library lock: the destructor holds it while
    // waiting for the stream to stop, so a callback waiting for it would deadlock. The sample
    // count covers all channels, so 512 stereo frames are passed on as 1024.
    static int on_buffer(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                         PaStreamCallbackFlags, void* user) {
        auto* self = static_cast<PortAudioStream*>(user);
        const BufferInstants instants = time ? BufferInstants{to_nanoseconds(time->currentTime),
                                                              to_nanoseconds(time->outputBufferDacTime)}
                                             : BufferInstants{};
        self->callbacks_->on_data(output, static_cast<std::size_t>(frames) * self->channels_, instants);
        return paContinue;
    }

    // PortAudio has no error callback: a stream that ends while nobody stops
    // it has lost its device.
    static void on_finished(void* user) {
        auto* self = static_cast<PortAudioStream*>(user);
        if (!self->stopping_.load(std::memory_order_relaxed)) {
            mark_stale();
            self->callbacks_->on_error(StreamFault::DeviceNotAvailable);
        }
    }

    std::unique_ptr<OutputCallbacks> callbacks_;
    std::uint16_t channels_;
    PaStream* stream_ = nullptr;
    std::atomic<bool> stopping_{false};
};

}  // namespace

// A failed initialisation is not reported here; the queries return it as their error.
PortAudioHost::PortAudioHost() {
    std::lock_guard guard(library_lock());
    (void)initialised();
}

std::expected<std::vector<OutputDeviceId>, HostError> PortAudioHost::output_devices() {
    std::lock_guard guard(library_lock());
    if (const PaError error = initialised_for_choice(); error != paNoError) return std::unexpected(HostError{error_text(error)});
    const PaDeviceIndex count = Pa_GetDeviceCount();
    if (count < 0) return std::unexpected(HostError{error_text(count)});
    std::vector<OutputDeviceId> devices;
    for (PaDeviceIndex i = 0; i < count; ++i) {
        // Ids keep the library's own index, so they can have gaps: with an input-only device at 1,
        // the list may be 0 and 2.
        if (output_device_info({static_cast<std::uint32_t>(i)})) devices.push_back({static_cast<std::uint32_t>(i)});
    }
    return devices;
}

std::optional<OutputDeviceId> PortAudioHost::default_output_device() {
    std::lock_guard guard(library_lock());
    if (initialised_for_choice() != paNoError) return std::nullopt;
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    if (device == paNoDevice || device < 0) {
        // The next choice can then find a device that has appeared since, provided no stream is
        // open.
        mark_stale();
        return std::nullopt;
    }
    return OutputDeviceId{static_cast<std::uint32_t>(device)};
}

std::optional<std::string> PortAudioHost::device_name(OutputDeviceId device) {
    std::lock_guard guard(library_lock());
    // Does not refresh the library as the two choices above do, because a new device list could
    // make the caller's id mean another device.
    if (initialised() != paNoError) return std::nullopt;
    const PaDeviceInfo* info = output_device_info(device);
    if (!info || !info->name) return std::nullopt;
    return std::string(info->name);
}

std::expected<OutputFormat, HostError> PortAudioHost::default_output_format(OutputDeviceId device) {
    std::lock_guard guard(library_lock());
    if (const PaError error = initialised(); error != paNoError) return std::unexpected(HostError{error_text(error)});
    const PaDeviceInfo* info = output_device_info(device);
    if (!info) return std::unexpected(HostError{error_text(paInvalidDevice)});
    const double rate = info->defaultSampleRate;
    // Written as a negated range so that NaN is refused too. The upper bound is the largest value
    // the 32-bit rate can hold.
    if (!(rate >= 1.0 && rate <= 4294967295.0)) return std::unexpected(HostError{error_text(paInvalidSampleRate)});
    return OutputFormat{static_cast<std::uint16_t>(default_channels(*info)), static_cast<std::uint32_t>(std::lround(rate)),
                        std::nullopt, OutputSampleFormat::F32};
}

std::expected<std::vector<OutputFormatRange>, HostError> PortAudioHost::supported_output_formats(OutputDeviceId device) {
    std::lock_guard guard(library_lock());
    if (const PaError error = initialised(); error != paNoError) return std::unexpected(HostError{error_text(error)});
    const PaDeviceInfo* info = output_device_info(device);
    if (!info) return std::unexpected(HostError{error_text(paInvalidDevice)});
    PaStreamParameters output{};
    output.device = static_cast<PaDeviceIndex>(device.index);
    output.channelCount = default_channels(*info);
    output.sampleFormat = paFloat32;
    output.suggestedLatency = info->defaultLowOutputLatency;
    std::vector<OutputFormatRange> ranges;
    for (const std::uint32_t rate : kCommonRates) {
        if (Pa_IsFormatSupported(nullptr, &output, rate) == paFormatIsSupported) {
            // Each rate that works becomes a range with equal ends; if none works, the list is
            // empty and no error is returned.
            ranges.push_back({static_cast<std::uint16_t>(output.channelCount), rate, rate, std::nullopt,
                              OutputSampleFormat::F32});
        }
    }
    return ranges;
}

std::expected<std::unique_ptr<OutputStream>, HostError> PortAudioHost::build_output_stream(
    OutputDeviceId device, const StreamConfig& config, OutputSampleFormat format,
    std::unique_ptr<OutputCallbacks> callbacks) {
    if (format != OutputSampleFormat::F32) return std::unexpected(HostError{"PortAudio streams here are 32-bit float only"});
    auto stream = std::make_unique<PortAudioStream>(std::move(callbacks), std::max<std::uint16_t>(config.channels, 1));
    std::lock_guard guard(library_lock());
    if (const PaError error = initialised(); error != paNoError) return std::unexpected(HostError{error_text(error)});
    const PaDeviceInfo* info = output_device_info(device);
    if (!info) {
        mark_stale();
        return std::unexpected(HostError{error_text(paInvalidDevice)});
    }
    if (const PaError error = stream->open(static_cast<PaDeviceIndex>(device.index), config, *info); error != paNoError) {
        mark_stale();
        // `guard` is released before `stream`, whose destructor locks again.
        return std::unexpected(HostError{error_text(error)});
    }
    return stream;
}

}  // namespace audio_device
