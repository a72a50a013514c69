/*
 * Chooses an output device, the format to open it with and its buffer size, and words the failures
 * along the way. The device id from the selection goes into the format query, and that format's
 * buffer range then limits the buffer size. Host errors become device errors while choosing and
 * stream errors when starting. Nothing is remembered between calls: each query asks the host
 * again.
 */
#include "audio_device/device/output_device.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace audio_device {

namespace {

constexpr std::size_t kListedDeviceNames = 8;

AudioDeviceError device_error(std::string text) { return AudioDeviceError{AudioDeviceError::DeviceError{std::move(text)}}; }
AudioDeviceError stream_error(std::string text) { return AudioDeviceError{AudioDeviceError::StreamError{std::move(text)}}; }

bool covers(const OutputFormatRange& range, std::uint32_t rate) { return range.min_rate <= rate && rate <= range.max_rate; }

}  // namespace

std::expected<OutputDeviceId, AudioDeviceError> select_output_device(OutputHost& host,
                                                                     const std::optional<std::string>& name) {
    if (!name) {
        // The default is used only when no name was given; a name that is not found is an error.
        if (auto device = host.default_output_device()) return *device;
        return std::unexpected(device_error("no default output device available"));
    }
    auto devices = host.output_devices();
    if (!devices) return std::unexpected(device_error("could not enumerate output devices: " + devices.error().text));
    std::vector<std::string> others;
    for (const OutputDeviceId device : *devices) {
        auto device_name = host.device_name(device);
        // A device whose name cannot be read can neither match nor be listed in the error.
        if (!device_name) continue;
        // The match is exact, and of several devices with the same name the first in the host's
        // order wins.
        if (*device_name == *name) return device;
        // The cap shortens only the error text; the search still goes through every device.
        if (others.size() < kListedDeviceNames) others.push_back(std::move(*device_name));
    }
    std::string text = "output device not found: " + *name;
    if (!others.empty()) text += fmt::format("; available output devices: {}", fmt::join(others, ", "));
    return std::unexpected(device_error(std::move(text)));
}

std::string output_device_label(OutputHost& host, OutputDeviceId device, const std::optional<std::string>& configured) {
    if (auto name = host.device_name(device)) return std::move(*name);
    return configured.value_or("default");
}

std::expected<OutputFormat, AudioDeviceError> default_output_config(OutputHost& host, OutputDeviceId device,
                                                                    std::optional<std::uint32_t> preferred_rate) {
    auto default_format = host.default_output_format(device);
    if (!default_format) {
        return std::unexpected(device_error("could not read the default output format: " + default_format.error().text));
    }
    if (!preferred_rate || *preferred_rate == default_format->sample_rate) return *default_format;
    auto ranges = host.supported_output_formats(device);
    // The preferred rate is only a wish: if the ranges cannot be read or none covers it, the
    // default format is returned, so callers must look at the rate they got.
    if (!ranges) return *default_format;
    const OutputFormatRange* first_covering = nullptr;
    for (const OutputFormatRange& range : *ranges) {
        if (!covers(range, *preferred_rate)) continue;
        // A range that keeps the default's sample format and channels wins at once, even after
        // another covering range. Otherwise the first covering range is used, which may change
        // both.
        if (range.sample_format == default_format->sample_format && range.channels == default_format->channels) {
            return OutputFormat{range.channels, *preferred_rate, range.buffer_range, range.sample_format};
        }
        if (!first_covering) first_covering = &range;
    }
    if (first_covering) {
        return OutputFormat{first_covering->channels, *preferred_rate, first_covering->buffer_range,
                            first_covering->sample_format};
    }
    return *default_format;
}

std::uint32_t choose_output_buffer_frames(std::uint32_t requested, std::optional<BufferRange> range) noexcept {
    const std::uint32_t value =
        requested == 0 ? kDefaultBufferFrames : std::clamp(requested, kMinBufferFrames, kMaxBufferFrames);
    if (!range) return value;
    const std::uint32_t high = std::max(range->minimum, range->maximum);
    // Sorting the bounds handles a reversed range: a value of 512 with bounds 4096 and 1024
    // becomes 1024. The lower bound is at least 1, so zero frames are never chosen.
    const std::uint32_t low = std::max<std::uint32_t>(std::min(range->minimum, range->maximum), 1);
    // Must come before the clamp: with both bounds zero, low would be 1 and high 0, which
    // std::clamp does not allow.
    if (high == 0) return value;
    return std::clamp(value, low, high);
}

void record_stream_error(OutputStreamStatus& status, StreamFault fault) noexcept {
    // Relaxed order is enough because the byte publishes no other data. A later fault overwrites
    // an earlier one.
    status.status.store(fault == StreamFault::DeviceNotAvailable ? kStreamStatusDeviceLost : kStreamStatusBackendError,
                        std::memory_order_relaxed);
}

AudioDeviceError unsupported_sample_format(OutputSampleFormat format) {
    return stream_error(fmt::format("unsupported output sample format {}", static_cast<unsigned>(format)));
}

AudioDeviceError both_builds_failed(const AudioDeviceError& fixed, const AudioDeviceError& fallback) {
    return stream_error(fmt::format("output stream failed with fixed buffer ({}); default buffer also failed: {}",
                                    fixed.message(), fallback.message()));
}

std::expected<void, AudioDeviceError> start_output_stream(OutputStream& stream) {
    if (auto started = stream.start(); !started) {
        return std::unexpected(stream_error("could not start the output stream: " + started.error().text));
    }
    return {};
}

}  // namespace audio_device
