/*
 * Turns the error held in a PlatformAudioError into one line of readable text. message() visits
 * the variant in `value`, and a set of lambdas, one per error type, supplies the wording. Errors
 * that carry a text get a fixed prefix in front of it, while most of the others are formatted from
 * their fields.
 */
#include "capture/platform_audio_error.hpp"

#include <fmt/format.h>

namespace capture {

namespace {

// Merges several lambdas into one callable by inheriting from them. The using line brings their
// call operators into one scope, so the argument type picks the lambda.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

std::string PlatformAudioError::message() const {
    using E = PlatformAudioError;
    // std::visit needs the same return type from every branch, which is why the first lambda,
    // returning a literal, names std::string. No branch is generic, so an error type without a
    // matching lambda fails to compile.
    return std::visit(
        Overloaded{
            [](const E::Cancelled&) -> std::string { return "operation cancelled"; },
            [](const E::Io& e) { return "io error: " + e.error.message(); },
            [](const E::Decode& e) { return "decode failed: " + e.text; },
            [](const E::UnsupportedFormat& e) { return "unsupported format: " + e.text; },
            [](const E::UnsupportedSampleRate& e) { return fmt::format("unsupported sample rate: {}", e.rate); },
            [](const E::UnsupportedChannelLayout& e) { return "unsupported channel layout: " + e.text; },
            [](const E::InvalidInput& e) { return "invalid input: " + e.text; },
            [](const E::Allocation& e) {
                // A 3840 byte request for "PulseAudio capture packet" ends in "for PulseAudio
                // capture packet (3840 bytes requested)".
                return fmt::format("audio allocation failed for {} ({} bytes requested)", e.what, e.bytes);
            },
            [](const E::BackendUnavailable& e) { return "backend unavailable: " + e.text; },
            [](const E::Device& e) { return "audio device error: " + e.text; },
            [](const E::Stream& e) { return "audio stream error: " + e.text; },
            [](const E::StreamStartTimeout& e) {
                return fmt::format("audio stream start timed out after {} ms", e.timeout_ms);
            },
            [](const E::StreamStopTimeout& e) {
                return fmt::format("{} audio stream stop timed out after {} ms", kind_name(e.source), e.timeout_ms);
            },
            [](const E::AuthorizationRequired& e) {
                return fmt::format("explicit user authorization is required for {} audio capture",
                                   kind_name(e.source));
            },
            [](const E::PermissionState& e) {
                return fmt::format("{} audio capture permission is {}", kind_name(e.source), e.state);
            },
            [](const E::Unsupported& e) {
                return fmt::format("{} does not support {} audio capture on {}", e.backend, kind_name(e.source),
                                   e.platform);
            },
        },
        value);
}

}  // namespace capture
