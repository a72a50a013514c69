/*
 * Builds what the playback tests feed in and reads back what the device got. A test turns a
 * one-device configuration into a host, pairs that host with its own clock as the controller's
 * environment, and sends renders split into preview channels. Afterwards the host's raw capture is
 * turned into floats for comparison with the same renders.
 */
#include "playback/playback_fixtures.hpp"

namespace engine::testing {

audio_device::NullHostConfig device_at(std::uint32_t rate, audio_device::OutputSampleFormat format,
                                       std::size_t capture_bytes) {
    audio_device::NullHostConfig config;
    config.devices = {audio_device::NullDevice{}};
    config.devices[0].default_format = audio_device::OutputFormat{2, rate, std::nullopt, format};
    config.capture_bytes = capture_bytes;
    return config;
}

PlaybackEnvironment environment_of(const std::shared_ptr<ProbeHost>& host, const TestClock& clock) {
    return PlaybackEnvironment{host, clock.function(), kDefaultOutputStartBudget};
}

pcm::AudioBuffer stereo_render(std::uint64_t frames, std::uint32_t rate, double hz, double phase) {
    pcm::AudioBuffer buffer{pcm::ChannelLayout::stereo(), std::vector<float>(frames * 2), rate, false};
    for (std::uint64_t i = 0; i < frames; ++i) {
        const double s = std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate + phase);
        // The offset of 0.3 is larger than the swing of 0.2, so samples stay between 0.1 and 0.5.
        buffer.samples[2 * i] = static_cast<float>(0.3 + 0.2 * s);
        buffer.samples[2 * i + 1] = static_cast<float>(0.3 - 0.2 * s);
    }
    return buffer;
}

std::shared_ptr<const pcm::AudioBuffer> shared(pcm::AudioBuffer buffer) {
    return std::make_shared<const pcm::AudioBuffer>(std::move(buffer));
}

playback::PreviewChannels preview(const std::shared_ptr<const pcm::AudioBuffer>& buffer) {
    return playback::split_preview_channels(*buffer);
}

std::vector<float> captured_floats(const audio_device::NullOutputHost& host) {
    const auto bytes = host.captured();
    // The bytes are reinterpreted, not converted, so this is meaningful only for a device opened
    // as F32.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

}  // namespace engine::testing
