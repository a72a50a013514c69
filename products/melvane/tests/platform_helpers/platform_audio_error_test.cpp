/*
 * Pins the exact sentence printed for each kind of audio error. A table pairs errors, built
 * through the type's own factory functions, with the literal text expected; one loop compares both
 * ways of printing and collects the kinds it meets, so that the table can be checked for
 * completeness at the end.
 */
#include "app/platform_helpers/platform_audio_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

namespace app {
namespace {

using Kind = PlatformAudioError::Kind;

// A new kind needs a row here as well as its sentence. The allocation row carries
// 18446744073709551615, the largest unsigned 64-bit value, so a count that was narrowed or made
// signed on its way would print differently.
TEST(PlatformAudioError, EveryCasePrintsItsSentence) {
    struct Case {
        PlatformAudioError error;
        std::string expected;
    } const cases[] = {
        {PlatformAudioError::of(Kind::Cancelled), "operation cancelled"},
        {PlatformAudioError::io_error(platform::IoError::from_errno(ENOENT, "opening the take")),
         "io error: I/O error while opening the take: No such file or directory"},
        {PlatformAudioError::of(Kind::Decode, "truncated frame"), "decode failed: truncated frame"},
        {PlatformAudioError::of(Kind::UnsupportedFormat, "s24be"), "unsupported format: s24be"},
        {PlatformAudioError::counted(Kind::UnsupportedSampleRate, 7000), "unsupported sample rate: 7000"},
        {PlatformAudioError::of(Kind::UnsupportedChannelLayout, "7.1.4"), "unsupported channel layout: 7.1.4"},
        {PlatformAudioError::of(Kind::InvalidInput, "empty take"), "invalid input: empty take"},
        {PlatformAudioError::counted(Kind::Allocation, 18446744073709551615ull, "capture ring"),
         "audio allocation failed for capture ring (18446744073709551615 bytes requested)"},
        {PlatformAudioError::of(Kind::BackendUnavailable, "pulse"), "backend unavailable: pulse"},
        {PlatformAudioError::of(Kind::Device, "gone"), "audio device error: gone"},
        {PlatformAudioError::of(Kind::Stream, "underflow"), "audio stream error: underflow"},
        {PlatformAudioError::counted(Kind::StreamStartTimeout, 2500), "audio stream start timed out after 2500 ms"},
        {PlatformAudioError::counted(Kind::StreamStopTimeout, 1000, "microphone"),
         "microphone audio stream stop timed out after 1000 ms"},
        {PlatformAudioError::of(Kind::AuthorizationRequired, "system"), "explicit user authorization is required for system audio capture"},
        {PlatformAudioError::of(Kind::PermissionState, "microphone", "denied"), "microphone audio capture permission is denied"},
        {PlatformAudioError::of(Kind::Unsupported, "Linux", "process", "kernel 5.10"),
         "Linux does not support process audio capture on kernel 5.10"},
        // Braces in a carried text are text.
        {PlatformAudioError::of(Kind::Decode, "{first} {}"), "decode failed: {first} {}"},
    };
    // A set, because a kind may have several rows: the two `Decode` rows count once.
    std::set<Kind> covered;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(format_platform_audio_error(c.error), c.expected);
        // The member must give the same sentence as the free function, so callers may use either.
        EXPECT_EQ(c.error.message(), c.expected);
        covered.insert(c.error.kind);
    }
    // Fails when `kPlatformAudioErrorKinds` grows without a row for the new kind.
    EXPECT_EQ(covered.size(), kPlatformAudioErrorKinds);
}

}  // namespace
}  // namespace app
