#pragma once
// The output host over PortAudio. Streams carry 32-bit float samples and
// PortAudio converts them for the device. PortAudio is initialised once per
// process; every call into it but the stream callbacks runs under one
// process-wide lock, so outputs may be opened from several threads. ALSA's
// own error printing is silenced.
//
// After a failure that may come from a changed device list (no default
// device, a device that cannot be opened or started, a stream that lost its
// device, a failed initialisation) the next device choice (output_devices,
// default_output_device) terminates PortAudio and initialises it again, with
// ALSA's configuration read anew, provided no stream is open: a sound server
// that came back is then found. Device ids of the earlier list are void.

#include "audio_device/device/output_host.hpp"

namespace audio_device {

class PortAudioHost final : public OutputHost {
public:
    // Initialises PortAudio if no host did before; a failed initialisation
    // makes every query answer with its error until a device choice retries.
    PortAudioHost();

    // Devices with at least one output channel.
    std::expected<std::vector<OutputDeviceId>, HostError> output_devices() override;
    std::optional<OutputDeviceId> default_output_device() override;
    std::optional<std::string> device_name(OutputDeviceId device) override;
    // The device's default rate with min(its output channels, 2) channels, an
    // unknown buffer range and 32-bit float.
    std::expected<OutputFormat, HostError> default_output_format(OutputDeviceId device) override;
    // One range per common rate from 8000 to 192000 Hz that the device takes
    // with the default format's channels.
    std::expected<std::vector<OutputFormatRange>, HostError> supported_output_formats(OutputDeviceId device) override;
    // A fixed buffer opens with the device's low output latency, the device
    // default with its high latency. A stream that ends without being dropped
    // reports the device lost. Only 32-bit float streams are built.
    std::expected<std::unique_ptr<OutputStream>, HostError> build_output_stream(
        OutputDeviceId device, const StreamConfig& config, OutputSampleFormat format,
        std::unique_ptr<OutputCallbacks> callbacks) override;
};

}  // namespace audio_device
