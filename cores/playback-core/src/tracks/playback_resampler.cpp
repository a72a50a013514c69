/*
 * Converts a channel to the output rate through the resample library and restates its failures as
 * playback errors, so callers deal with one error type.
 */
#include "playback/tracks/playback_resampler.hpp"

namespace playback {

PlaybackError playback_error_from(const resample::ConversionError& error) {
    using C = resample::ConversionError;
    using P = PlaybackError;
    if (const auto* e = std::get_if<C::UnsupportedSampleRate>(&error.value)) {
        return {P::UnsupportedSampleRate{e->rate}};
    }
    if (const auto* e = std::get_if<C::UnsupportedChannelLayout>(&error.value)) {
        return {P::UnsupportedChannelLayout{e->text}};
    }
    if (const auto* e = std::get_if<C::ResampleFailed>(&error.value)) return {P::ResampleError{e->text}};
    if (const auto* e = std::get_if<C::AllocationFailed>(&error.value)) {
        return {P::AllocationFailed{e->label, e->requested_bytes}};
    }
    if (const auto* e = std::get_if<C::BackendUnavailable>(&error.value)) return {P::BackendUnavailable{e->text}};
    // An error that matched none of the alternatives above is reported as a cancelled conversion,
    // so the function has a result for every input.
    return {P::ResampleError{"sample rate conversion cancelled"}};
}

std::expected<std::vector<float>, PlaybackError> prepare_playback_channel(const pcm::AudioBuffer& pcm,
                                                                          std::uint32_t output_rate) {
    auto plane = resample::prepare_channel_playback(pcm, output_rate);
    if (!plane) return std::unexpected(playback_error_from(plane.error()));
    // Moving the result first lifts the vector out of it, so the samples are not copied.
    return *std::move(plane);
}

}  // namespace playback
