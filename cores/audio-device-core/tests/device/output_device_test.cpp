/*
 * Tests the steps from choosing an output device to running a stream on it: buffer size, device
 * lookup by name, label, format choice, opening with a fallback, starting, and error reporting.
 * Tests describe a scripted host in a NullHostConfig, with names, formats, ranges or refusals, and
 * pass it to the functions under test. Failures are compared by their full message text, so the
 * wording of each error is part of what is fixed here.
 */
#include "audio_device/device/output_device.hpp"
#include "audio_device/hosts/null_output_host.hpp"

#include "device/fixtures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace audio_device {
namespace {

using testing::make_cell;
using testing::RecordingRenderer;
using F = OutputSampleFormat;

std::string text_of(const AudioDeviceError& error) { return error.message(); }

// A request of 0 stands for 512. The size is held within 16 to 16384 and then moved into the
// device's range: 0 with 1024 to 4096 gives 1024. The range 0 to 0 is ignored, and a reversed 4096
// to 1024 is read with its ends swapped, so 512 becomes 1024.
TEST(OutputDevice, BufferFramesFollowTheRequestAndTheDeviceRange) {
    const struct Case {
        const char* name;
        std::uint32_t requested;
        std::optional<BufferRange> range;
        std::uint32_t expected;
    } cases[] = {
        {"default request, unknown range", 0, std::nullopt, 512},
        {"raised to 16", 8, std::nullopt, 16},
        {"lowered to 16384", 100000, std::nullopt, 16384},
        {"default raised into the range", 0, BufferRange{1024, 4096}, 1024},
        {"default lowered into the range", 0, BufferRange{64, 256}, 256},
        {"a range of 0 is unusable", 512, BufferRange{0, 0}, 512},
        {"low 0 is 1", 512, BufferRange{0, 128}, 128},
        {"reversed range", 512, BufferRange{4096, 1024}, 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choose_output_buffer_frames(c.requested, c.range), c.expected);
    }
}

// Builds a device that fails at chosen steps with the given texts: the build with a fixed buffer,
// the build with the device's default buffer, and the start. An empty optional lets that step
// succeed.
NullDevice refusing(std::optional<std::string> fixed, std::optional<std::string> fallback,
                    std::optional<std::string> start) {
    NullDevice device;
    device.refuse_fixed_buffer = std::move(fixed);
    device.refuse_default_buffer = std::move(fallback);
    device.refuse_start = std::move(start);
    return device;
}

NullHostConfig named_devices(const std::vector<std::optional<std::string>>& names) {
    NullHostConfig config;
    // The default configuration already holds a device, which would otherwise shift the indices
    // the tests expect.
    config.devices.clear();
    for (const auto& name : names) {
        config.devices.emplace_back();
        // An empty optional stands for a device whose name cannot be read.
        config.devices.back().name = name;
    }
    return config;
}

// A miss lists at most eight readable names. With eleven devices, two of them unreadable, nine
// names remain and the ninth, I, is left out. When no name can be read, the whole list clause
// disappears from the message.
TEST(OutputDevice, DeviceNamesMatchByteForByte) {
    const std::optional<std::string> unreadable;
    const struct Case {
        const char* name;
        std::vector<std::optional<std::string>> devices;
        std::string requested;
        // The index expected on a match; when it is empty, error holds the expected text instead.
        std::optional<std::uint32_t> found;
        std::string error;
    } cases[] = {
        {"exact name", {"Speakers", "Headphones"}, "Headphones", 1, ""},
        {"first of two equal names", {"Out", "Out"}, "Out", 0, ""},
        {"case differs",
         {"speakers", "Headphones"},
         "Speakers",
         std::nullopt,
         "audio device error: output device not found: Speakers; available output devices: speakers, Headphones"},
        {"eleven devices, unreadable ones skipped",
         {"A", unreadable, "B", "C", "D", unreadable, "E", "F", "G", "H", "I"},
         "Speakers",
         std::nullopt,
         "audio device error: output device not found: Speakers; available output devices: A, B, C, D, E, F, G, H"},
        {"no name read",
         {unreadable, unreadable},
         "Speakers",
         std::nullopt,
         "audio device error: output device not found: Speakers"},
        {"trailing space is not trimmed", {"Speakers"}, "Speakers ", std::nullopt,
         "audio device error: output device not found: Speakers ; available output devices: Speakers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NullOutputHost host(named_devices(c.devices));
        auto device = select_output_device(host, c.requested);
        if (c.found) {
            ASSERT_TRUE(device.has_value()) << text_of(device.error());
            // For equal names this must be the lower index.
            EXPECT_EQ(device->index, *c.found);
        } else {
            ASSERT_FALSE(device.has_value());
            EXPECT_EQ(text_of(device.error()), c.error);
        }
    }
}

TEST(OutputDevice, LabelFallsBackToTheConfiguredName) {
    NullOutputHost host(named_devices({"Speakers", std::nullopt}));
    // The name read from the device wins over the configured one, which is used only when the
    // device gives none; with neither, the label is "default".
    EXPECT_EQ(output_device_label(host, OutputDeviceId{0}, std::string("Other")), "Speakers");
    EXPECT_EQ(output_device_label(host, OutputDeviceId{1}, std::string("Other")), "Other");
    EXPECT_EQ(output_device_label(host, OutputDeviceId{1}, std::nullopt), "default");
}

TEST(OutputDevice, DeviceAndFormatQueriesFailWithTheLibraryText) {
    NullHostConfig no_default;
    no_default.default_device.reset();
    NullOutputHost without_default(no_default);
    auto device = select_output_device(without_default, std::nullopt);
    ASSERT_FALSE(device.has_value());
    EXPECT_EQ(text_of(device.error()), "audio device error: no default output device available");

    NullHostConfig failing;
    // Enumeration and the format query fail separately, so each message shows which step passed
    // its text on.
    failing.enumeration_error = "X";
    failing.devices[0].default_format = std::unexpected(std::string("Y"));
    NullOutputHost host(failing);
    // Looking up a name has to list the devices, so it reports the enumeration error.
    device = select_output_device(host, std::string("Speakers"));
    ASSERT_FALSE(device.has_value());
    EXPECT_EQ(text_of(device.error()), "audio device error: could not enumerate output devices: X");
    // The default device needs no enumeration.
    device = select_output_device(host, std::nullopt);
    ASSERT_TRUE(device.has_value());
    auto format = default_output_config(host, *device, std::nullopt);
    ASSERT_FALSE(format.has_value());
    EXPECT_EQ(text_of(format.error()), "audio device error: could not read the default output format: Y");
}

// The default format is kept unless a different rate is preferred and some range covers it. Among
// covering ranges, one with the default's channels and sample format comes first, then the
// earliest in the list. The result takes its channels, sample format and buffer range from the
// chosen range, not from the default.
TEST(OutputDevice, PreferredRateChoosesARangeThatCoversIt) {
    const OutputFormat default_format{2, 48000, BufferRange{64, 4096}, F::F32};
    const OutputFormatRange same{2, 8000, 96000, BufferRange{32, 2048}, F::F32};
    // Covers 44100 and nothing else. Listed before the matching range it loses; without that one
    // it wins, even over a later range with the default's channel count.
    const OutputFormatRange other_channels{6, 44100, 44100, std::nullopt, F::F32};
    const OutputFormatRange other_format{2, 44100, 48000, std::nullopt, F::I16};
    // Starts at 88200, so it cannot serve 44100 and has to be passed over.
    const OutputFormatRange elsewhere{2, 88200, 192000, std::nullopt, F::F32};
    const struct Case {
        const char* name;
        std::optional<std::uint32_t> preferred;
        // Can also hold an error, for a device that fails to list its ranges; the default format
        // is then used and no error is returned.
        std::expected<std::vector<OutputFormatRange>, std::string> ranges;
        OutputFormat expected;
    } cases[] = {
        {"same format and channels wins over an earlier range",
         44100,
         std::vector{other_channels, same},
         {2, 44100, BufferRange{32, 2048}, F::F32}},
        {"otherwise the first range covering the rate",
         44100,
         std::vector{elsewhere, other_channels, other_format},
         {6, 44100, std::nullopt, F::F32}},
        {"no range covers the rate", 44100, std::vector{elsewhere}, default_format},
        {"listing fails", 44100, std::unexpected(std::string("busy")), default_format},
        {"no preferred rate", std::nullopt, std::vector{same}, default_format},
        {"preferred rate is the default's", 48000, std::vector{other_format}, default_format},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NullHostConfig config;
        config.devices[0].default_format = default_format;
        config.devices[0].ranges = c.ranges;
        NullOutputHost host(config);
        auto format = default_output_config(host, OutputDeviceId{0}, c.preferred);
        ASSERT_TRUE(format.has_value()) << text_of(format.error());
        EXPECT_EQ(*format, c.expected);
    }
}

TEST(OutputDevice, RefusedFixedBufferOpensWithTheDeviceDefault) {
    NullHostConfig config;
    config.devices[0].refuse_fixed_buffer = "A";
    config.devices[0].default_buffer_frames = 2048;
    NullOutputHost host(config);
    const OutputFormat format{2, 48000, std::nullopt, F::F32};
    // No size is requested and the range is unknown, so this is 512.
    const std::uint32_t frames = choose_output_buffer_frames(0, format.buffer_range);
    RecordingRenderer renderer;
    // The renderer records only into reserved space, so without this the list would stay empty.
    renderer.calls->reserve(64);
    // Keeps a reference before the renderer is moved into the cell.
    auto calls = renderer.calls;
    auto cell = make_cell(std::move(renderer), format.channels, format.sample_rate, frames);
    auto status = std::make_shared<OutputStreamStatus>();

    auto stream = open_output_stream(host, OutputDeviceId{0}, format, frames, cell, status);
    ASSERT_TRUE(stream.has_value()) << text_of(stream.error());
    // The first build asks for 512 frames and is refused; the second leaves the size to the
    // device.
    ASSERT_EQ(host.builds().size(), 2u);
    EXPECT_EQ(host.builds()[0].config, (StreamConfig{2, 48000, 512}));
    EXPECT_FALSE(host.builds()[0].built);
    EXPECT_EQ(host.builds()[1].config, (StreamConfig{2, 48000, std::nullopt}));
    EXPECT_TRUE(host.builds()[1].built);
    ASSERT_TRUE(start_output_stream(**stream).has_value());
    // 4096 frames are two device buffers of 2048, and each is cut into four blocks of 512, which
    // gives the eight calls below.
    ASSERT_TRUE(host.run_frames(4096));
    // The stream goes first, because the recorded calls are plain data with no locking.
    stream->reset();
    ASSERT_EQ(calls->size(), 8u);  // two device buffers of 2048 frames
    for (const auto& call : *calls) EXPECT_EQ(call.frames, 512u);
    // A fallback that works is not a stream error, so the status stays at its good value.
    EXPECT_EQ(status->status.load(), kStreamStatusOk);
}

TEST(OutputDevice, BuildAndStartFailuresCarryTheLibraryText) {
    const OutputFormat float_format{2, 48000, std::nullopt, F::F32};
    // A code the library does not support, made with a cast; its number has to appear in the
    // message.
    const OutputFormat unknown_format{2, 48000, std::nullopt, static_cast<F>(12)};
    const struct Case {
        const char* name;
        NullDevice device;
        OutputFormat format;
        std::string error;
    } cases[] = {
        {"both builds refused",
         refusing("A", "B", std::nullopt),
         float_format,
         "audio stream error: output stream failed with fixed buffer (audio stream error: A); "
         "default buffer also failed: audio stream error: B"},
        {"start refused", refusing(std::nullopt, std::nullopt, "X"), float_format,
         "audio stream error: could not start the output stream: X"},
        {"unknown format code", NullDevice{}, unknown_format, "audio stream error: unsupported output sample format 12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NullHostConfig config;
        config.devices = {c.device};
        NullOutputHost host(config);
        auto cell = make_cell(RecordingRenderer{}, 2, 48000, 512);
        auto status = std::make_shared<OutputStreamStatus>();
        auto stream = open_output_stream(host, OutputDeviceId{0}, c.format, 512, cell, status);
        // Stays empty if both opening and starting succeed, and the comparison below then fails,
        // as no case expects an empty text.
        std::string error;
        if (!stream) {
            error = text_of(stream.error());
            // Only the cell's owner holds it now.
            EXPECT_EQ(cell.use_count(), 1);
        } else if (auto started = start_output_stream(**stream); !started) {
            // Here the stream was opened, and only the start was refused.
            error = text_of(started.error());
        }
        EXPECT_EQ(error, c.error);
    }
}

// An error raised by the host reaches the caller through the shared status object, with a
// different value for each kind of fault. The stream is open but not started, so reporting does
// not depend on callbacks running.
TEST(OutputDevice, StreamErrorsSetTheStatusByte) {
    const struct Case {
        const char* name;
        StreamFault fault;
        std::uint8_t status;
    } cases[] = {
        {"device lost", StreamFault::DeviceNotAvailable, kStreamStatusDeviceLost},
        {"back-end error", StreamFault::Backend, kStreamStatusBackendError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NullOutputHost host;
        auto status = std::make_shared<OutputStreamStatus>();
        // The stream is held in a local so that it is still open when the host raises the error.
        auto stream = open_output_stream(host, OutputDeviceId{0}, OutputFormat{2, 48000, std::nullopt, F::F32}, 512,
                                         make_cell(RecordingRenderer{}, 2, 48000, 512), status);
        ASSERT_TRUE(stream.has_value());
        host.raise_stream_error(c.fault);
        EXPECT_EQ(status->status.load(), c.status);
    }
}

}  // namespace
}  // namespace audio_device
