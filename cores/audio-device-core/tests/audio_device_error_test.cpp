/*
 * Checks the message text of AudioDeviceError against a table of cases.
 */
#include "audio_device/audio_device_error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace audio_device {
namespace {

TEST(AudioDeviceError, EveryCaseHasItsText) {
    using E = AudioDeviceError;
    // The last timeout is 2^32, one more than 32 unsigned bits can hold, so a value narrowed on
    // its way into the text would print as 0.
    const struct Case {
        std::string name;
        AudioDeviceError error;
        std::string expected;
    } cases[] = {
        {"device", {E::DeviceError{"no default output device"}}, "audio device error: no default output device"},
        {"stream", {E::StreamError{"Invalid number of channels"}}, "audio stream error: Invalid number of channels"},
        {"start timeout", {E::StreamStartTimeout{5000}}, "audio stream start timed out after 5000 ms"},
        {"start timeout beyond 32 bits", {E::StreamStartTimeout{4294967296u}},
         "audio stream start timed out after 4294967296 ms"},
    };
    for (const auto& c : cases) {
        // All cases share one expectation, so the name tells which of them failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.message(), c.expected);
    }
}

}  // namespace
}  // namespace audio_device
