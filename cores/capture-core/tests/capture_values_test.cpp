// Error texts, request validation, packet conversion, buffer durations and
// the readiness table.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "capture/capture_config.hpp"
#include "capture/capture_endpoint.hpp"
#include "capture/capture_packet.hpp"
#include "capture/capture_readiness.hpp"
#include "capture/testing/scripted_capture.hpp"

namespace capture {
namespace {

using E = PlatformAudioError;

// One row per alternative of the error variant, with its exact text. Cases without a helper
// function are built from their struct, hence the double braces.
TEST(PlatformAudioErrorTest, EveryCaseHasItsText) {
    struct Case {
        E error;
        const char* text;
    };
    const Case cases[] = {
        {E{E::Cancelled{}}, "operation cancelled"},
        {E{E::Io{platform::IoError::other("disk gone")}}, "io error: disk gone"},
        {E::decode("bad"), "decode failed: bad"},
        {E{E::UnsupportedFormat{"s24"}}, "unsupported format: s24"},
        {E{E::UnsupportedSampleRate{7999}}, "unsupported sample rate: 7999"},
        {E{E::UnsupportedChannelLayout{"7.1"}}, "unsupported channel layout: 7.1"},
        {E::invalid_input("nope"), "invalid input: nope"},
        {E{E::Allocation{"captured PCM output", 400}}, "audio allocation failed for captured PCM output (400 bytes requested)"},
        {E::backend_unavailable("none"), "backend unavailable: none"},
        {E::device("gone"), "audio device error: gone"},
        {E::stream("broke"), "audio stream error: broke"},
        {E{E::StreamStartTimeout{8000}}, "audio stream start timed out after 8000 ms"},
        {E{E::StreamStopTimeout{CaptureSourceKind::Microphone, 8000}},
         "microphone audio stream stop timed out after 8000 ms"},
        {E{E::AuthorizationRequired{CaptureSourceKind::System}},
         "explicit user authorization is required for system audio capture"},
        {E{E::PermissionState{CaptureSourceKind::Microphone, "denied"}}, "microphone audio capture permission is denied"},
        {E{E::Unsupported{"linux-pulseaudio", CaptureSourceKind::System, "linux"}},
         "linux-pulseaudio does not support system audio capture on linux"},
    };
    // A new alternative breaks the build until the table grows with it. The check compares counts
    // only, so a duplicate row would hide a missing one.
    static_assert(std::size(cases) == std::variant_size_v<decltype(E::value)>);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

// The second row breaks two rules at once, no source and a rate of 1, and expects the source text,
// which fixes the order of the checks. The channel rule holds even for a microphone-only request.
// A queue of 4096 passes while 0 and 4097 fail, so the upper bound is inclusive.
TEST(ValidateCaptureConfigTest, ChecksInOrder) {
    struct Case {
        const char* name;
        CaptureConfig config;
        std::optional<std::string> text;  // none: valid
    };
    // Each row starts from the valid microphone request and changes only what its name says, so no
    // other rule can cause the refusal.
    auto with = [](auto change) {
        CaptureConfig config = testing::microphone_config();
        change(config);
        return config;
    };
    const Case cases[] = {
        {"valid microphone request", testing::microphone_config(), std::nullopt},
        {"no source before the rate", with([](CaptureConfig& c) { c.sources = 0; c.sample_rate = 1; }),
         "invalid input: audio capture requires at least one track"},
        {"rate 7999 with valid channels", with([](CaptureConfig& c) { c.sample_rate = 7999; }),
         "unsupported sample rate: 7999"},
        {"rate 192001", with([](CaptureConfig& c) { c.sample_rate = 192001; }), "unsupported sample rate: 192001"},
        {"three channels for a microphone request", with([](CaptureConfig& c) { c.channels = 3; }),
         "unsupported channel layout: system capture supports mono or stereo, requested 3 channels"},
        {"queue of 0", with([](CaptureConfig& c) { c.event_queue_capacity = 0; }),
         "invalid input: capture event queue capacity must be within 1..=4096"},
        {"queue of 4097", with([](CaptureConfig& c) { c.event_queue_capacity = 4097; }),
         "invalid input: capture event queue capacity must be within 1..=4096"},
        {"queue of 4096", with([](CaptureConfig& c) { c.event_queue_capacity = 4096; }), std::nullopt},
        {"blank name", with([](CaptureConfig& c) { c.microphone_device_name = "   "; }),
         "invalid input: microphone device name cannot be blank"},
        {"empty name", with([](CaptureConfig& c) { c.microphone_device_name = ""; }),
         "invalid input: microphone device name cannot be blank"},
        {"named microphone", with([](CaptureConfig& c) { c.microphone_device_name = " USB Mic "; }), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = validate_capture_config(c.config);
        // No text means the request must pass. Names of only spaces or no characters fail, while
        // spaces around a real name are accepted.
        if (c.text) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message(), *c.text);
        } else {
            EXPECT_TRUE(result) << result.error().message();
        }
    }
}

TEST(DecodeCapturePcmTest, SanitisesAndChecksSizes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto bytes = testing::float_bytes({nan, inf, 1.5f, -inf, -2.0f, 0.25f});
    // Three frames of two channels at four bytes need 24 bytes, exactly what six floats give.
    auto decoded = decode_capture_pcm(bytes, 3, 2);
    ASSERT_TRUE(decoded);
    // Plain equality works because no NaN may remain; a NaN would compare unequal even to itself.
    EXPECT_EQ(*decoded, (std::vector<float>{0.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.25f}));

    struct Case {
        const char* name;
        std::size_t bytes;
        std::uint64_t frames;
        std::uint16_t channels;
        const char* text;
    };
    // In the overflow row, frames times channels is 2^64 - 2 and still fits 64 bits; the four
    // bytes per sample push it over. The truncated row needs 2 * 2 * 4 = 16 bytes and has 15.
    const Case errors[] = {
        {"no channels", 16, 2, 0, "decode failed: PCM channel layout mismatch: buffers contain 0, format declares 0"},
        {"size overflow", 16, std::numeric_limits<std::uint64_t>::max() / 2, 2, "decode failed: PCM buffer size overflow"},
        {"truncated", 15, 2, 2, "decode failed: truncated PCM buffer: 16 bytes required, 15 bytes available"},
    };
    for (const Case& c : errors) {
        SCOPED_TRACE(c.name);
        std::vector<std::byte> buffer(c.bytes);
        auto result = decode_capture_pcm(buffer, c.frames, c.channels);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), c.text);
    }
}

// The first value is only compared with 0 because earlier calls in the process may have advanced
// the counter. The exact step of one assumes that nothing else draws an epoch between the two
// calls.
TEST(CaptureEpochTest, EpochsGrowAndAreNeverZero) {
    auto first = next_capture_epoch();
    auto second = next_capture_epoch();
    ASSERT_TRUE(first && second);
    EXPECT_GT(*first, 0u);
    EXPECT_EQ(*second, *first + 1);
}

TEST(CaptureBufferDurationTest, FramesToHundredNanoseconds) {
    struct Case {
        std::uint32_t frames;
        std::uint32_t rate;
        std::int64_t duration;
    };
    // The unit is 100 ns, so the result is frames * 10,000,000 / rate: 480 frames at 48000 Hz are
    // 10 ms, or 100000. One frame at 192000 Hz is 52.08 and gives 52. Zero frames do not give 0
    // but a fallback of 200000, which is 20 ms.
    const Case cases[] = {{480, 48000, 100000}, {1, 192000, 52}, {0, 48000, 200000}, {1, 48000, 208}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        EXPECT_EQ(capture_buffer_duration(c.frames, c.rate), c.duration);
    }
}

// The step picks the function and the failure class picks the error case. Operational failures
// become device or stream errors, while timeouts and broken invariants become decode errors. Only
// the capture side has its own wording for a timeout; the device side reports it as an invariant
// failure.
TEST(CaptureErrorRuleTest, ClassesChooseTheCase) {
    using C = PlatformFailure::Class;
    struct Case {
        bool device_step;
        C failure_class;
        const char* text;
    };
    const Case cases[] = {
        {true, C::Operational, "audio device error: could not resolve the default microphone PulseAudio device: x"},
        {true, C::TimedOut,
         "decode failed: local PulseAudio device invariant failed: could not resolve the default microphone "
         "PulseAudio device: x"},
        {false, C::Operational, "audio stream error: could not resolve the default microphone PulseAudio capture: x"},
        {false, C::TimedOut,
         "decode failed: unexpected PulseAudio event timeout outside the bounded wait path: could not resolve the "
         "default microphone PulseAudio capture: x"},
        {false, C::Invariant,
         "decode failed: local PulseAudio capture invariant failed: could not resolve the default microphone "
         "PulseAudio capture: x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const PlatformFailure failure{c.failure_class, "x"};
        // Kind, action and detail are the same in every row, so differences in the text come from
        // the step and the class alone.
        const E error = c.device_step ? device_error(CaptureSourceKind::Microphone, "resolve the default", failure)
                                      : capture_error(CaptureSourceKind::Microphone, "resolve the default", failure);
        EXPECT_EQ(error.message(), c.text);
    }
}

// Every outcome is asked for with the microphone kind, even those about the system device, because
// the kind is passed through and not derived from the outcome.
TEST(ReadinessEntryTest, OutcomesCarryTheirCodesAndCategories) {
    struct Case {
        ReadinessOutcome outcome;
        const char* code;
        std::uint8_t category;
    };
    const Case cases[] = {
        {ReadinessOutcome::Ready, "ready", 0},
        {ReadinessOutcome::ComUnavailable, "wasapi-com-unavailable", 4},
        {ReadinessOutcome::ProcessLoopbackUnavailable, "wasapi-process-loopback-unavailable", 6},
        {ReadinessOutcome::LoopbackInitializationFailed, "wasapi-loopback-initialization-failed", 6},
        {ReadinessOutcome::SystemDeviceUnavailable, "wasapi-system-device-unavailable", 5},
        {ReadinessOutcome::SystemInitializationFailed, "wasapi-system-initialization-failed", 4},
        {ReadinessOutcome::MicrophoneDeviceUnavailable, "wasapi-microphone-device-unavailable", 5},
        {ReadinessOutcome::MicrophoneInitializationFailed, "wasapi-microphone-initialization-failed", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const ReadinessEntry entry = readiness_entry(c.outcome, CaptureSourceKind::Microphone);
        EXPECT_EQ(entry.code, c.code);
        EXPECT_EQ(entry.category, c.category);
        // Category 0 is the only ready one, and a message is present exactly when the entry is not
        // ready.
        EXPECT_EQ(entry.ready, c.category == 0);
        EXPECT_EQ(entry.message.has_value(), c.category != 0);
        // The check above does not stop the test, so this guard avoids reading an absent message.
        if (entry.message) {
            EXPECT_FALSE(entry.message->empty());
        }
        EXPECT_EQ(entry.kind, CaptureSourceKind::Microphone);
    }
    // The table only asks for some text, so one full message is pinned here. An absent message
    // compares unequal and fails normally.
    EXPECT_EQ(readiness_entry(ReadinessOutcome::MicrophoneDeviceUnavailable, CaptureSourceKind::Microphone).message,
              "No usable Windows microphone matches the current selection. Connect an input device or choose the "
              "system default, then retry.");
}

}  // namespace
}  // namespace capture
