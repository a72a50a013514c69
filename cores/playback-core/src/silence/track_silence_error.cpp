/*
 * Renders a track silence error as one line of text. The error holds a variant, and message()
 * visits it with one lambda per alternative, each formatting the fields that its alternative
 * carries.
 */
#include "playback/silence/track_silence_error.hpp"

#include <fmt/format.h>

namespace playback {

namespace {

// Inherits from each lambda given and exposes all their call operators, so overload resolution
// picks the one for the active alternative. There is no catch-all lambda, so a new alternative
// doesn't compile until it has a message of its own.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

std::string TrackSilenceError::message() const {
    using E = TrackSilenceError;
    return std::visit(
        Overloaded{
            [](const E::RatesNotPositive& e) {
                return fmt::format("track silence timeline needs positive rates (source {}, output {})",
                                   e.source_rate, e.output_rate);
            },
            [](const E::ConversionOverflow&) { return std::string("track silence timeline conversion overflows"); },
            [](const E::RepeatedTrack& e) { return fmt::format("track silence schedule repeats track {}", e.track); },
            [](const E::SetAfterFirstRender&) {
                return std::string("track silence regions must be set before the first render");
            },
            [](const E::TrackIndexOutOfRange& e) {
                return fmt::format("track silence index {} is outside the {} prepared tracks", e.track,
                                   e.prepared_tracks);
            },
            [](const E::TooManyRegions& e) {
                return fmt::format("track silence has {} regions; the maximum is {}", e.regions, e.maximum);
            },
            [](const E::InvalidRegion& e) {
                return fmt::format("track silence region {} [{}, {}) must be nonempty and within {} frames", e.region,
                                   e.start_frame, e.end_frame, e.frame_count);
            },
        },
        value);
}

}  // namespace playback
