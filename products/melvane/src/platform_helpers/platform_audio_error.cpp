/*
 * Turns a platform audio error into its English message. The kind picks a row of a constant table,
 * and the error's fields fill the named places in that row's pattern. The table is indexed by the
 * kind's number, so its order is tied to the enum and checked when compiling.
 */
#include "app/platform_helpers/platform_audio_error.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

namespace app {

namespace {

using Kind = PlatformAudioError::Kind;

// One kind of error with its message pattern; a pattern names just the fields it needs.
struct MessageRow {
    Kind kind;
    std::string_view pattern;  // {first}, {second}, {third}, {number}
};

// Every English text of the error, in declaration order.
constexpr std::array<MessageRow, kPlatformAudioErrorKinds> kMessages = {{
    {Kind::Cancelled, "operation cancelled"},
    {Kind::Io, "io error: {first}"},
    {Kind::Decode, "decode failed: {first}"},
    {Kind::UnsupportedFormat, "unsupported format: {first}"},
    {Kind::UnsupportedSampleRate, "unsupported sample rate: {number}"},
    {Kind::UnsupportedChannelLayout, "unsupported channel layout: {first}"},
    {Kind::InvalidInput, "invalid input: {first}"},
    {Kind::Allocation, "audio allocation failed for {first} ({number} bytes requested)"},
    {Kind::BackendUnavailable, "backend unavailable: {first}"},
    {Kind::Device, "audio device error: {first}"},
    {Kind::Stream, "audio stream error: {first}"},
    {Kind::StreamStartTimeout, "audio stream start timed out after {number} ms"},
    {Kind::StreamStopTimeout, "{first} audio stream stop timed out after {number} ms"},
    {Kind::AuthorizationRequired, "explicit user authorization is required for {first} audio capture"},
    {Kind::PermissionState, "{first} audio capture permission is {second}"},
    {Kind::Unsupported, "{first} does not support {second} audio capture on {third}"},
}};

// Fails the build when a row is out of place, since the lookup goes by position and does not
// compare kinds.
static_assert([] {
    for (std::size_t i = 0; i < kMessages.size(); ++i) {
        if (static_cast<std::size_t>(kMessages[i].kind) != i) return false;
    }
    return true;
}());

}  // namespace

std::string format_platform_audio_error(const PlatformAudioError& error) {
    // at() throws std::out_of_range for a kind outside the table instead of reading past it.
    const MessageRow& row = kMessages.at(static_cast<std::size_t>(error.kind));
    // An Io error takes its text from the wrapped error, and its own first field is not used.
    const std::string& first = error.kind == Kind::Io ? error.io.message() : error.first;
    // The pattern is known only at run time, so fmt cannot check it when compiling: a misspelt
    // name in the table would throw here. Arguments that a pattern does not mention are ignored.
    // StreamStopTimeout with first "input" and number 500 gives "input audio stream stop timed out
    // after 500 ms".
    return fmt::format(fmt::runtime(row.pattern), fmt::arg("first", first), fmt::arg("second", error.second),
                       fmt::arg("third", error.third), fmt::arg("number", error.number));
}

std::string PlatformAudioError::message() const { return format_platform_audio_error(*this); }

}  // namespace app
