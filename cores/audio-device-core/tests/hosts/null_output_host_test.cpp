/*
 * Runs a ramp through the null host with different paces, speeds, device buffer sizes and capture
 * limits, then walks the captured samples to check that no frame is lost, repeated or out of
 * order. A stepped host is advanced by the test itself, while the others run by themselves and the
 * test waits for them. The stream is destroyed before the capture is read.
 */
#include "audio_device/device/output_device.hpp"
#include "audio_device/hosts/null_output_host.hpp"

#include "device/fixtures.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace audio_device {
namespace {

using namespace std::chrono_literals;

// Copies the raw capture into floats; bytes that do not fill a whole float at the end are left
// out.
std::vector<float> captured_floats(const NullOutputHost& host) {
    const auto bytes = host.captured();
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Every pace and device buffer size delivers the renderer's frames in order;
// a device buffer of an odd sample count ends in a silent half frame.
TEST(NullOutputHost, PacesDeliverTheRenderedFramesInOrder) {
    const struct Case {
        const char* name;
        NullPace pace;
        double speed;
        std::optional<std::size_t> callback_samples;
        // The limit of 4000 bytes holds 1000 floats, or 500 frames, far fewer than the 4800 frames
        // played.
        std::size_t capture_bytes;
    } cases[] = {
        {"step", NullPace::Step, 0.0, std::nullopt, 1 << 20},
        {"flat out", NullPace::Fast, 0.0, std::nullopt, 1 << 20},
        {"forty times real time", NullPace::Fast, 40.0, std::nullopt, 1 << 20},
        {"odd device buffers", NullPace::Step, 0.0, 301, 1 << 20},
        {"capture smaller than the output", NullPace::Fast, 0.0, std::nullopt, 4000},
    };
    constexpr std::uint64_t kFrames = 4800;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NullHostConfig config;
        config.pace = c.pace;
        config.speed = c.speed;
        config.capture_bytes = c.capture_bytes;
        config.devices[0].callback_samples = c.callback_samples;
        NullOutputHost host(config);
        const OutputFormat format{2, 48000, std::nullopt, OutputSampleFormat::F32};
        auto stream = open_output_stream(host, OutputDeviceId{0}, format, 480,
                                         testing::make_cell(testing::RampRenderer{}, 2, 48000, 480),
                                         std::make_shared<OutputStreamStatus>());
        ASSERT_TRUE(stream.has_value());
        ASSERT_TRUE(start_output_stream(**stream).has_value());
        if (c.pace == NullPace::Step) {
            ASSERT_TRUE(host.run_frames(kFrames));
        } else {
            ASSERT_TRUE(host.wait_for_frames(kFrames, 10s));
        }
        stream->reset();

        const std::vector<float> samples = captured_floats(host);
        // The capture keeps what fits and nothing beyond.
        if (c.capture_bytes < kFrames * 8) {
            EXPECT_EQ(samples.size() * sizeof(float), c.capture_bytes);
        }
        // Without an override the device buffer is 480 stereo frames, or 960 samples.
        const std::size_t device_samples = c.callback_samples.value_or(960);
        std::uint64_t frame = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const std::size_t within = i % device_samples;
            // True only for the last sample of an odd buffer. With 301 samples, index 300 gives
            // 150 == 150; with 960, the last index gives 479, never 480.
            if (within / 2 == device_samples / 2) {
                ASSERT_EQ(samples[i], 0.0f) << "half frame at " << i;
                // Skips the frame counter too: the half frame uses up no frame of the ramp, which
                // resumes in the next buffer.
                continue;
            }
            const float expected = within % 2 == 0 ? testing::ramp_value(frame) : -testing::ramp_value(frame);
            ASSERT_EQ(samples[i], expected) << i;
            // Advances after the right sample, as left and right share one ramp frame.
            if (within % 2 == 1) ++frame;
        }
        if (c.capture_bytes >= kFrames * 8) {
            // The host may deliver more than was asked for, so this is a lower bound.
            EXPECT_GE(frame, kFrames);
        }
        EXPECT_GE(host.timings().callbacks, 1u);
    }
}

}  // namespace
}  // namespace audio_device
