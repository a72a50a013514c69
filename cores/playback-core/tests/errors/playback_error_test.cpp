/*
 * Builds PlaybackError values from a table and compares the full text of message() for each. The
 * texts are matched exactly, so rewording a prefix, a unit or the punctuation in the error code
 * means changing its row here too.
 */
#include "playback/errors/playback_error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace playback {
namespace {

TEST(PlaybackError, EveryCaseHasItsText) {
    using E = PlaybackError;
    // The inner braces build the case type, from which the PlaybackError is then made. In the
    // allocation row the cast has to come before the shift, since shifting a plain int by 70 bits
    // is undefined; 2^70 is 1180591620717411303424, more than a 64-bit integer can hold.
    const struct Case {
        std::string name;
        PlaybackError error;
        std::string expected;
    } cases[] = {
        {"device", {E::DeviceError{"no default output"}}, "audio device error: no default output"},
        {"stream", {E::StreamError{"underflow"}}, "audio stream error: underflow"},
        {"start timeout", {E::StreamStartTimeout{2500}}, "audio stream start timed out after 2500 ms"},
        {"invalid input", {E::InvalidInput{"playback needs at least one track"}},
         "invalid input: playback needs at least one track"},
        {"io", {E::IoError{platform::IoError::other("audio rendering worker failed")}},
         "io error: audio rendering worker failed"},
        {"layout", {E::UnsupportedChannelLayout{"playback needs at least one source channel"}},
         "unsupported channel layout: playback needs at least one source channel"},
        {"rate", {E::UnsupportedSampleRate{0}}, "unsupported sample rate: 0"},
        {"resample", {E::ResampleError{"resampler produced 3 of 10 required frames"}},
         "resample failed: resampler produced 3 of 10 required frames"},
        // Byte counts beyond 64 bits print in full.
        {"allocation", {E::AllocationFailed{"prepared playback frames", static_cast<unsigned __int128>(1) << 70}},
         "audio allocation failed for prepared playback frames (1180591620717411303424 bytes requested)"},
        {"backend", {E::BackendUnavailable{"no host API"}}, "backend unavailable: no host API"},
    };
    for (const auto& c : cases) {
        // Names the row in a failure, as the loop checks them all from one line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.message(), c.expected);
    }
}

}  // namespace
}  // namespace playback
