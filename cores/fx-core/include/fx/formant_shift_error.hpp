#pragma once
// Failures of formant shifting.

#include <string>
#include <variant>

#include "fft/stft_error.hpp"
#include "pcm/audio_buffer.hpp"

namespace fx {

struct FormantError {
    struct SampleRate {};
    struct SourceFormat {};
    struct SignalAmplitude {};
    struct Range {};
    struct Settings {};
    struct EnvelopeOptions {};
    struct Capacity {};
    struct Cancelled {};
    struct Transform {
        fft::StftError error;
    };

    std::variant<SampleRate, SourceFormat, SignalAmplitude, Range, Settings, EnvelopeOptions, Capacity, Cancelled,
                 Transform>
        value;

    // The case's fixed text; Transform prints its transform error unchanged.
    std::string message() const;
    // Debug form: the case name, with the inner error's for Transform ("Transform(Geometry)").
    std::string name() const;

    static FormantError transform(fft::StftError error) { return {Transform{std::move(error)}}; }
    // silent_buffer_like's only failure.
    static FormantError from(pcm::SilentBufferError) { return {Capacity{}}; }

    friend bool operator==(const FormantError& a, const FormantError& b) {
        return a.value.index() == b.value.index() && a.message() == b.message();
    }
};

}  // namespace fx
