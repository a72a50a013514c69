/*
 * Turns the alternative held by a PlaybackError into one line of readable text. The visitor has
 * one lambda per kind of error and no generic fallback, so a kind that matches none of them fails
 * to compile rather than getting a vague message.
 */
#include "playback/errors/playback_error.hpp"

#include <fmt/format.h>

namespace playback {

namespace {

// Inherits from the given lambdas and merges their call operators into one overload set, from
// which std::visit picks by type.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

std::string PlaybackError::message() const {
    using E = PlaybackError;
    // The lambdas must agree on std::string as result, since std::visit requires one common return
    // type.
    return std::visit(
        Overloaded{
            [](const E::DeviceError& e) { return "audio device error: " + e.text; },
            [](const E::StreamError& e) { return "audio stream error: " + e.text; },
            [](const E::StreamStartTimeout& e) {
                return fmt::format("audio stream start timed out after {} ms", e.timeout_ms);
            },
            [](const E::InvalidInput& e) { return "invalid input: " + e.text; },
            [](const E::IoError& e) { return "io error: " + e.error.message(); },
            [](const E::UnsupportedChannelLayout& e) { return "unsupported channel layout: " + e.layout; },
            [](const E::UnsupportedSampleRate& e) { return fmt::format("unsupported sample rate: {}", e.rate); },
            [](const E::ResampleError& e) { return "resample failed: " + e.text; },
            [](const E::AllocationFailed& e) {
                return fmt::format("audio allocation failed for {} ({} bytes requested)", e.context,
                                   e.requested_bytes);
            },
            [](const E::BackendUnavailable& e) { return "backend unavailable: " + e.text; },
        },
        value);
}

}  // namespace playback
